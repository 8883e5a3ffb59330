/*
 * Checks the word, scan, search and substring helpers, mostly through tables, with the weight on
 * out-of-range arguments. Positions count from 1. WordStart and PosFrom give 0 for a miss, while
 * the two scans give one past the end. Results hold at most 255 bytes.
 */
#include "text/words.h"

#include <gtest/gtest.h>

namespace hpw {
namespace {

struct PositionCase {
  const char* s;
  // Word number. Below 1 the start is byte 1 even if that is a blank, so with 0 "  ab cd" has
  // length 0 but "ab cd" has 2.
  int16_t n;
  int16_t start;
  int16_t length;
};

TEST(WordsTest, WordStartAndLength) {
  const PositionCase cases[] = {
      {"  ab cd", 2, 6, 2},  {"ab", 3, 0, 0},     {"  ab cd", 0, 1, 0}, {"ab cd", 0, 1, 2},
      {"ab cd", 1, 1, 2},    {"", 1, 0, 0},       {"   ", 1, 0, 0},     {"a\tb c", 1, 1, 3},
      {"ab  cd  ", 2, 5, 2}, {"ab cd", -3, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.s + "' n=" + std::to_string(c.n));
    EXPECT_EQ(WordStart(c.s, c.n), c.start);
    EXPECT_EQ(WordLength(c.s, c.n), c.length);
  }
}

TEST(WordsTest, WordCountSeparatesOnBlanksOnly) {
  EXPECT_EQ(WordCount("a\tb c"), 2);
  EXPECT_EQ(WordCount(""), 0);
  EXPECT_EQ(WordCount("   "), 0);
  EXPECT_EQ(WordCount(" a,b  c "), 2);
  EXPECT_EQ(WordCount(String(std::string(255, 'x'))), 1);
}

struct ExtractCase {
  const char* s;
  int16_t first;
  // Below 1 it means all words to the last, without trailing blanks. With first 2 and count 32767
  // their sum passes the int16_t range, yet the result must still be the remaining words.
  int16_t count;
  const char* expected;
};

TEST(WordsTest, ExtractWords) {
  const ExtractCase cases[] = {
      {"  ab   cd  ef ", 2, 2, "cd  ef"},
      {"  ab   cd  ef ", 1, 1, "ab"},
      {"  ab   cd  ef ", 0, 0, "ab   cd  ef"},
      {"  ab   cd  ef ", 1, -7, "ab   cd  ef"},
      {"  ab   cd  ef ", 4, 1, ""},
      {"", 1, 1, ""},
      {"    ", 0, 0, ""},
      {"ab cd", 0, 1, "ab"},
      {"ab cd", 3, 1, ""},
      {"ab   cd  ", -5, -1, "ab   cd"},
      {"a b c d", 2, 32767, "b c d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.s + "' " + std::to_string(c.first) + "," +
                 std::to_string(c.count));
    EXPECT_EQ(ExtractWords(c.s, c.first, c.count).Str(), c.expected);
  }
}

TEST(WordsTest, SkipAndScan) {
  EXPECT_EQ(SkipChar("  ab", 1, ' '), 3);
  EXPECT_EQ(SkipChar("   ", 1, ' '), 4);
  EXPECT_EQ(ScanChar("ab c", 1, ' '), 3);
  EXPECT_EQ(ScanChar("abc", 2, ' '), 4);
  // A start beyond the string comes back unchanged, not as length plus one.
  EXPECT_EQ(SkipChar("abc", 10, ' '), 10);
  EXPECT_EQ(ScanChar("abc", 10, ' '), 10);
  EXPECT_EQ(SkipChar("", 0, ' '), 1);
  EXPECT_EQ(ScanChar("", 0, ' '), 1);
  EXPECT_EQ(SkipChar("", 5, ' '), 5);
  // Starts below 1 count as 1, so the scan finds b at 3.
  EXPECT_EQ(ScanChar(" ab", -4, 'b'), 3);
}

struct PosCase {
  const char* s;
  const char* sub;
  // An empty substring is found up to one past the end: in "abc", 4 gives 4 and 5 gives 0.
  int16_t from;
  int16_t expected;
};

TEST(WordsTest, PosFrom) {
  const PosCase cases[] = {
      {"12/34", "/", 1, 3}, {"abcabc", "bc", 3, 5}, {"abc", "a", -3, 1},   {"aBc", "b", 1, 0},
      {"abc", "", 4, 4},    {"abc", "", 5, 0},      {"abc", "abcd", 1, 0}, {"abc", "c", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.sub);
    EXPECT_EQ(PosFrom(c.s, c.sub, c.from), c.expected);
  }
}

TEST(WordsTest, Replicate) {
  EXPECT_EQ(Replicate("-", 79).Str(), std::string(79, '-'));
  EXPECT_EQ(Replicate("0", 0).Str(), "");
  EXPECT_EQ(Replicate("   ", 4).Str(), std::string(12, ' '));
  EXPECT_EQ(Replicate("-", 300).Str(), std::string(255, '-'));
  EXPECT_EQ(Replicate("-", -1).Str(), "");
  EXPECT_EQ(Replicate("", 10).Str(), "");
  std::string abc;
  // 85 copies of three bytes fill all 255, so the 86th adds nothing.
  for (int i = 0; i < 85; ++i) abc += "abc";
  EXPECT_EQ(Replicate("abc", 86).Str(), abc);
  std::string ab;
  // 127 copies make 254 bytes; the one byte left takes only the "a" of the next copy.
  for (int i = 0; i < 127; ++i) ab += "ab";
  EXPECT_EQ(Replicate("ab", 200).Str(), ab + "a");
}

TEST(WordsTest, Pieces) {
  // Start 0 is raised to 1 without shortening the count.
  EXPECT_EQ(SubString("abcdef", 0, 2).Str(), "ab");
  EXPECT_EQ(SubString("abc", 4, 1).Str(), "");
  EXPECT_EQ(SubString("abc", 2, 10).Str(), "bc");
  EXPECT_EQ(SubString("abc", 3, 0).Str(), "");
  EXPECT_EQ(LeftStr("abc", 5).Str(), "abc");
  EXPECT_EQ(LeftStr("abc", -1).Str(), "");
  EXPECT_EQ(LeftStr("abc", 2).Str(), "ab");
  EXPECT_EQ(RightStr("abc", 2).Str(), "bc");
  EXPECT_EQ(RightStr("abc", 0).Str(), "");
  EXPECT_EQ(RightStr("abc", 9).Str(), "abc");
}

TEST(WordsTest, UpperCaseFoldsOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("az").Str(), "AZ");
  // The backquote and the brace are the neighbours of a and z, so a range one too wide would show.
  EXPECT_EQ(UpperCase("`{AZ\x80\xe4").Str(), "`{AZ\x80\xe4");
  EXPECT_EQ(UpperCase("net=12").Str(), "NET=12");
}

}  // namespace
}  // namespace hpw
