/*
 * Checks that bounded strings cut silently at their capacity, that joining stops at 255 bytes, and
 * that comparison goes by exact bytes.
 */
#include "text/bounded_string.h"

#include <gtest/gtest.h>

namespace hpw {
namespace {

TEST(BoundedStringTest, AssignmentKeepsFirstBytes) {
  BoundedString<3> net = "12345";
  EXPECT_EQ(net.Str(), "123");
  BoundedString<12> name = String("B0XYZ123.045EXTRA");
  EXPECT_EQ(name.Str(), "B0XYZ123.045");
  BoundedString<4> stamp = BoundedString<7>("tu14");
  EXPECT_EQ(stamp.Length(), 4);
}

TEST(BoundedStringTest, ConcatenationCutsAt255) {
  String long_text(std::string(250, 'a'));
  // 250 and 9 bytes would make 259; the cut leaves five of the nine.
  String joined = long_text + "bcdefghij";
  EXPECT_EQ(joined.Length(), 255);
  EXPECT_EQ(joined.Str(), std::string(250, 'a') + "bcdef");
  EXPECT_EQ((String("") + "").Length(), 0);
}

TEST(BoundedStringTest, ComparisonIsExact) {
  EXPECT_TRUE(BoundedString<12>("abc") == String("abc"));
  EXPECT_FALSE(BoundedString<12>("abc") == String("ABC"));
  EXPECT_FALSE(BoundedString<12>("abc") == String("abc "));
  EXPECT_TRUE(String(std::string("a\0b", 3)) == std::string_view("a\0b", 3));
  // A comparison that stopped at the zero byte would find these two equal.
  EXPECT_FALSE(String(std::string("a\0b", 3)) == std::string_view("a\0c", 3));
}

}  // namespace
}  // namespace hpw
