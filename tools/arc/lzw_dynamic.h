// The dynamic LZW of methods 8 ("crunched", 9 to 12 bits, over RLE90
// output, data led by a 0x0C byte) and 9 ("squashed", 9 to 13 bits, no RLE).
// Codes are packed LSB first as by Unix compress 4.0: 0-255 are bytes, 256
// clears the table, 257 is the first free code, and codes go out in groups
// of eight of one width, a group being padded out when the width changes or
// after a clear.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arc/byte_stream.h"
#include "arc/decode_output.h"

namespace hpw::arc {

constexpr int kCrunchMaxBits = 12;                   // method 8
constexpr int kSquashMaxBits = 13;                   // method 9
constexpr uint8_t kCrunchBitsByte = kCrunchMaxBits;  // the byte leading method 8 data
constexpr size_t kCrunchCheckGap = 2048;             // input bytes between ratio checks, method 8
constexpr size_t kSquashCheckGap = 10000;            // method 9

struct LzwEncodeOptions {
  int MaxBits = kCrunchMaxBits;
  // Once the table is full, the ratio is checked every CheckGap input bytes
  // and the table cleared when it got no better, as arc does.
  size_t CheckGap = kCrunchCheckGap;
  // Codes (counted from 1) after which a clear is written in any case, so
  // that readers can be tried on clears in the middle of a group.
  std::vector<uint32_t> ClearAfterCodes;
};

// The LZW body alone (no leading byte). The final group is not padded:
// arc would decode padding as extra codes.
std::string LzwEncode(std::string_view input, const LzwEncodeOptions& options);

// The same a piece at a time, the output going to out. Empty input gives
// nothing; the end appends the last code and the byte holding its bits.
struct LzwEncoder {
  LzwEncodeOptions Options;
  uint32_t TableSize = 0;  // 1 << MaxBits
  // (prefix code, byte) -> code, open addressing with linear probing, with
  // twice as many slots as the table has codes so probe runs stay short.
  int HashBits = 0;
  std::vector<int32_t> Keys;
  std::vector<uint16_t> Codes;
  // The codes not yet out as whole bytes, and the group they belong to.
  int Bits = 0;
  uint32_t MaxCode = 0;
  uint64_t Pending = 0;
  int PendingBits = 0;
  int GroupCodes = 0;    // codes written in the current group
  uint64_t Written = 0;  // bytes out so far
  bool Started = false;
  uint32_t Current = 0;  // the code of the string matched so far
  uint32_t FreeCode = 0;
  uint32_t CodesOut = 0;
  uint64_t InCount = 0;
  uint64_t Checkpoint = 0;
  uint64_t BestRatio = 0;
};

void StartLzwEncoder(LzwEncoder* encoder, const LzwEncodeOptions& options);
void LzwEncodePiece(LzwEncoder* encoder, std::string_view input, std::string* out);
void LzwEncodeEnd(LzwEncoder* encoder, std::string* out);

// Decodes an LZW body of codes up to max_bits wide, at most limit bytes.
// A clear is accepted anywhere.
DecodeResult LzwDecode(std::string_view body, int max_bits, size_t limit);

// The same, pulling the body from a source.
struct LzwDecoder {
  InputBuffer In;
  int MaxBits = kCrunchMaxBits;
  uint32_t TableSize = 0;  // 1 << MaxBits
  uint32_t FreeCode = 0;
  bool Cleared = false;
  // The group being read: up to 13 bytes, and zeros past them.
  std::array<uint8_t, kSquashMaxBits + 3> Group{};
  size_t GroupBytes = 0;
  size_t BitOffset = 0;  // in the current group
  size_t BitLimit = 0;   // a code may start below this offset
  int Bits = 0;
  uint32_t MaxCode = 0;
  std::vector<uint16_t> Prefix;
  std::vector<uint8_t> Suffix;
  std::vector<uint16_t> Length;  // of each code's string
  std::vector<char> Text;        // the string of the last code, from TextAt on
  size_t TextAt = 0;
  uint32_t Previous = 0;
  uint8_t FirstByte = 0;
  bool Fresh = true;  // at the start or after a clear
  bool Corrupt = false;
  bool Ended = false;
};

void StartLzwDecoder(LzwDecoder* decoder, ByteSource body, int max_bits);
size_t PullLzwDecoded(void* decoder, char* out, size_t room);

}  // namespace hpw::arc
