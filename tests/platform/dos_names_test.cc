/*
 * Checks, from tables of names, which spellings pass as 8.3 DOS names and which names a wildcard
 * pattern takes, whatever the case of the letters.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace hpw {
namespace {

TEST(DosNamesTest, ValidNames) {
  const char* valid[] = {"A",   "MAILOUT",      "B0XYZ123.045", "HOPWARD.$$$",  "x",
                         "txt", "12345678.123", "A~1",          "{}()-@^_.`!#", "\x80\xff.\xe4"};
  for (const char* name : valid) EXPECT_TRUE(IsValidDosName(name)) << name;
  // Each part has its own limit: 123456789 has nine characters before the dot and A.1234 four
  // after it, one too many in both.
  const char* invalid[] = {
      "",   ".",    "..",  "123456789", "A.1234", "A.B.C", "A B", "A+B", "A>B", "A*",
      "A?", "A\\B", "A/B", "A:",        ".ABC",   "ABC.",  "a,b", "A;B", "A=B", "A[1]"};
  for (const char* name : invalid) EXPECT_FALSE(IsValidDosName(name)) << name;
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(DosNamesTest, WildcardMatch) {
  const MatchCase cases[] = {
      {"*.*", "ANYTHING.TXT", true},
      {"*.*", "NOEXT", true},
      {"M*.*", "MSG1.TXT", true},
      {"M*.*", "M", true},
      {"M*.*", "XMSG.TXT", false},
      {"m*.*", "MSG1.TXT", true},
      {"?", "A", true},
      {"?", "AB", false},
      {"??", "A", true},
      {"*", "ABC", true},
      {"*", "ABC.TXT", false},
      {"B0*.*", "B0XYZ123.045", true},
      {"B0*.*", "BX0.1", false},
      {"TXT", "txt", true},
      {"*.T?T", "A.TXT", true},
      {"*.T?T", "A.TT", false},
      {"A*B.*", "AXXX.Q", true},
      {"MSG.TXT", "MSG.TXT", true},
      {"MSG.TXT", "MSG.TX", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace hpw
