// The Huffman stage of method 4 ("squeezed"), which works on RLE90 output.
// The data is a u16 node count N (0-256), N pairs of int16 children (>= 0: a
// node, < 0: the leaf of symbol -(v+1), 256 being EOF; node 0 is the root),
// then the codes, LSB first, a 0 bit going left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "arc/decode_output.h"

namespace hpw::arc {

// Codes of at most 16 bits, as every ARC reader expects. The EOF code is
// written whole and the last byte padded with zero bits, so that readers
// which need the EOF (arc itself) find it.
std::string SqueezeEncode(std::string_view packed);

// SqueezeEncode(packed).size(), without writing the codes: what choosing
// the method needs.
size_t SqueezedSize(std::string_view packed);

// Decodes at most limit bytes. Decoding stops at EOF or at the end of the
// data, since arc's own writer cuts off the part of the EOF code that does
// not fit its last byte.
DecodeResult SqueezeDecode(std::string_view data, size_t limit);

}  // namespace hpw::arc
