// Conversions between signed 32-bit integers and their decimal text.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"

namespace hpw {

struct ParsedInteger {
  int32_t Value = 0;
  // 0 when the whole text is a number; otherwise the 1-based position of the
  // first byte that does not fit.
  int ErrorPosition = 0;
};

// Leading blanks, an optional sign, then decimal digits or "$" and hex digits.
ParsedInteger ParseInteger(std::string_view text);

// Decimal text, "-" first when negative, blanks in front up to width.
String FormatInteger(int32_t value, int width);

}  // namespace hpw
