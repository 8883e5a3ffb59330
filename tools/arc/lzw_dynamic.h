// The dynamic LZW of methods 8 ("crunched", 9 to 12 bits, over RLE90
// output, data led by a 0x0C byte) and 9 ("squashed", 9 to 13 bits, no RLE).
// Codes are packed LSB first as by Unix compress 4.0: 0-255 are bytes, 256
// clears the table, 257 is the first free code, and codes go out in groups
// of eight of one width, a group being padded out when the width changes or
// after a clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Decodes an LZW body of codes up to max_bits wide, at most limit bytes.
// A clear is accepted anywhere.
DecodeResult LzwDecode(std::string_view body, int max_bits, size_t limit);

}  // namespace hpw::arc
