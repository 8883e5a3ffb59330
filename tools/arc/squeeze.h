// The Huffman stage of method 4 ("squeezed"), which works on RLE90 output.
// The data is a u16 node count N (0-256), N pairs of int16 children (>= 0: a
// node, < 0: the leaf of symbol -(v+1), 256 being EOF; node 0 is the root),
// then the codes, LSB first, a 0 bit going left.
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

// Codes of at most 16 bits, as every ARC reader expects. The EOF code is
// written whole and the last byte padded with zero bits, so that readers
// which need the EOF (arc itself) find it.
std::string SqueezeEncode(std::string_view packed);

// SqueezeEncode(packed).size(), without writing the codes: what choosing
// the method needs.
size_t SqueezedSize(std::string_view packed);

// The same over data met a piece at a time: the counts of the bytes come
// first (one pass), the codes after (another).
using SqueezeCounts = std::array<uint64_t, 256>;
void CountSqueezeSymbols(std::string_view packed, SqueezeCounts* counts);
uint64_t SqueezedSize(const SqueezeCounts& counts);

constexpr int kSqueezeSymbols = 257;  // the bytes and EOF
struct SqueezeEncoder {
  std::array<uint32_t, kSqueezeSymbols> CodeBits{};  // bit i: the turn at depth i
  std::array<uint8_t, kSqueezeSymbols> CodeLengths{};
  uint64_t Pending = 0;
  int PendingBits = 0;
};

// Appends the tree table; then each piece's codes; the end appends EOF
// and the last bits.
void StartSqueezeEncoder(SqueezeEncoder* encoder, const SqueezeCounts& counts, std::string* out);
void SqueezeEncodePiece(SqueezeEncoder* encoder, std::string_view packed, std::string* out);
void SqueezeEncodeEnd(SqueezeEncoder* encoder, std::string* out);

// Decodes at most limit bytes. Decoding stops at EOF or at the end of the
// data, since arc's own writer cuts off the part of the EOF code that does
// not fit its last byte.
DecodeResult SqueezeDecode(std::string_view data, size_t limit);

// The same, pulling the data from a source: the table is read on the first
// pull.
struct SqueezeDecoder {
  InputBuffer In;
  std::vector<int16_t> Child;  // 2 per node: left, right
  bool TreeRead = false;
  bool Corrupt = false;
  bool Ended = false;
  size_t Node = 0;
  uint8_t Byte = 0;  // the code bits not yet taken, lowest first
  int BitsLeft = 0;
};

void StartSqueezeDecoder(SqueezeDecoder* decoder, ByteSource data);
size_t PullUnsqueezed(void* decoder, char* out, size_t room);

}  // namespace hpw::arc
