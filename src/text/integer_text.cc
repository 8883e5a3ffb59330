/*
 * Turns text into a 32-bit integer and back. ParseInteger takes leading spaces, a sign, then
 * decimal digits or "$" and hexadecimal ones; anything after the digits, even a space, fails.
 */
#include "text/integer_text.h"

#include <cstdint>

namespace hpw {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The position counts from 1, as 0 means success: "12x" gives 3, and an empty text gives 1.
ParsedInteger Failed(size_t index) { return ParsedInteger{0, static_cast<int>(index + 1)}; }

}  // namespace

ParsedInteger ParseInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i >= text.size()) return Failed(i);

  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (hex) {
      int digit = HexDigit(text[i]);
      // Tested before multiplying: 0x0FFFFFFF can still take a digit and reach 0xFFFFFFFF, but
      // anything larger would pass 32 bits.
      if (digit < 0 || magnitude > 0x0FFFFFFFu) return Failed(i);
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
    } else {
      char c = text[i];
      if (c < '0' || c > '9') return Failed(i);
      magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
      // Also after "-": -2147483648 does not read, although FormatInteger
      // writes it (the database loader knows that one text).
      if (magnitude > 0x7FFFFFFFu) return Failed(i);
    }
  }
  // A hexadecimal number fills all 32 bits, so $FFFFFFFF reads as -1.
  int32_t value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
  // Negated as unsigned, which wraps, so "-$80000000" gives -2147483648 without signed overflow.
  if (negative) value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
  return ParsedInteger{value, 0};
}

String FormatInteger(int32_t value, int width) {
  char digits[16];
  int count = 0;
  // 64 bits wide, so that -2147483648 can be negated.
  int64_t magnitude = value;
  const bool negative = magnitude < 0;
  if (negative) magnitude = -magnitude;
  // Digits come out lowest first and are read back in reverse; the body runs at least once, so
  // zero gives "0".
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  std::string text;
  const int length = count + (negative ? 1 : 0);
  if (width > length) text.append(static_cast<size_t>(width - length), ' ');
  if (negative) text.push_back('-');
  while (count > 0) text.push_back(digits[--count]);
  return String(text);
}

}  // namespace hpw
