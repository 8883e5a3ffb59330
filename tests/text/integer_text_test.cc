/*
 * Checks integer parsing and formatting against tables of texts and expected results. Parsing
 * cases pair a value with an error position, and the value is zero whenever the position is not.
 * Formatting cases cover padding to a width, numbers wider than it, and cutting to a smaller
 * string.
 */
#include "text/integer_text.h"

#include <gtest/gtest.h>

namespace hpw {
namespace {

struct ParseCase {
  const char* text;
  int32_t value;
  // Zero on success, otherwise the 1-based position of the character that stopped the parse. Text
  // that ends too early gives its length plus one, so "$" gives 2.
  int error_position;
};

TEST(IntegerTextTest, ParseInteger) {
  const ParseCase cases[] = {
      {"123", 123, 0},
      {"  -45", -45, 0},
      {"+7", 7, 0},
      {"$1F", 31, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"$100000000", 0, 10},
      {"2147483647", 2147483647, 0},
      {"2147483648", 0, 10},
      // FormatInteger writes it, but its magnitude is beyond 2^31 - 1.
      {"-2147483648", 0, 11},
      {"-2147483647", -2147483647, 0},
      {"-2147483649", 0, 11},
      {"", 0, 1},
      {"   ", 0, 4},
      {"-", 0, 2},
      {"$", 0, 2},
      {"12a", 0, 3},
      {"1m9", 0, 2},
      {"tu14", 0, 1},
      {"*", 0, 1},
      {"12 ", 0, 3},
      {"005", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    ParsedInteger parsed = ParseInteger(c.text);
    EXPECT_EQ(parsed.Value, c.value);
    EXPECT_EQ(parsed.ErrorPosition, c.error_position);
  }
}

TEST(IntegerTextTest, FormatInteger) {
  EXPECT_EQ(FormatInteger(0, 0).Str(), "0");
  EXPECT_EQ(FormatInteger(987, 7).Str(), "    987");
  EXPECT_EQ(FormatInteger(-12, 0).Str(), "-12");
  EXPECT_EQ(FormatInteger(-12, 5).Str(), "  -12");
  EXPECT_EQ(FormatInteger(123456789, 7).Str(), "123456789");
  EXPECT_EQ(FormatInteger(-2147483647 - 1, 0).Str(), "-2147483648");
  // Four bytes of capacity keep the leading digits and drop the 5.
  BoundedString<4> cut = FormatInteger(12345, 0);
  EXPECT_EQ(cut.Str(), "1234");
}

}  // namespace
}  // namespace hpw
