// RLE90, the run-length stage of methods 3, 4, 6, 7 and 8: 0x90 is the run
// marker, "90 00" a literal 0x90 and "90 n" n-1 more copies of the byte
// before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arc/byte_stream.h"
#include "arc/decode_output.h"

namespace hpw::arc {

constexpr unsigned char kRunMarker = 0x90;

// Packs like arc 5.21 so that every reader agrees on the result: runs of 3
// to 255 become "c 90 n", longer runs start over, and 0x90 is always written
// as "90 00" and never run-packed (readers disagree on what a run after a
// literal 0x90 repeats).
std::string RleEncode(std::string_view raw);

// The same a piece at a time: a run may go on in the next piece, so the
// byte of the last run waits until a different byte or the end comes.
struct RleEncoder {
  int RunByte = -1;  // none yet
  uint64_t RunLength = 0;
};

// Appends the packed form of raw (at most 2 * raw.size() + 6 bytes).
void RleEncodePiece(RleEncoder* encoder, std::string_view raw, std::string* packed);
void RleEncodeEnd(RleEncoder* encoder, std::string* packed);

// Unpacks at most limit bytes. As arc and nomarch do, "90 00" does not make
// 0x90 the byte that a following run repeats, "90 01" adds nothing and a run
// at the very start repeats 0x00. A marker without its count byte at the end
// of the data is ignored.
DecodeResult RleDecode(std::string_view packed, size_t limit);

// The same, pulling the packed bytes from a stage before it.
struct RleDecoder {
  InputBuffer In;
  uint8_t Repeat = 0;
  uint64_t RepeatsLeft = 0;  // of a run not yet handed on
  bool Ended = false;
};

void StartRleDecoder(RleDecoder* decoder, ByteSource packed);
size_t PullRleDecoded(void* decoder, char* out, size_t room);

// The most bytes that arc-style packing of limit original bytes can give:
// what a reader allows the stage in front of the run decoding to produce.
inline size_t PackedLimit(size_t limit) { return limit * 2 + 2; }

}  // namespace hpw::arc
