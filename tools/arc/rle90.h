// RLE90, the run-length stage of methods 3, 4, 6, 7 and 8: 0x90 is the run
// marker, "90 00" a literal 0x90 and "90 n" n-1 more copies of the byte
// before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "arc/decode_output.h"

namespace hpw::arc {

constexpr unsigned char kRunMarker = 0x90;

// Packs like arc 5.21 so that every reader agrees on the result: runs of 3
// to 255 become "c 90 n", longer runs start over, and 0x90 is always written
// as "90 00" and never run-packed (readers disagree on what a run after a
// literal 0x90 repeats).
std::string RleEncode(std::string_view raw);

// Unpacks at most limit bytes. As arc and nomarch do, "90 00" does not make
// 0x90 the byte that a following run repeats, "90 01" adds nothing and a run
// at the very start repeats 0x00. A marker without its count byte at the end
// of the data is ignored.
DecodeResult RleDecode(std::string_view packed, size_t limit);

// The most bytes that arc-style packing of limit original bytes can give:
// what a reader allows the stage in front of the run decoding to produce.
inline size_t PackedLimit(size_t limit) { return limit * 2 + 2; }

}  // namespace hpw::arc
