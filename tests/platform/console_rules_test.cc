/*
 * Checks the console's choices of colour and UTF-8 and its escaping of C1 bytes; settings are
 * passed as strings, so no test touches the process environment.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace hpw {
namespace {

TEST(ConsoleRulesTest, ColoursUnlessNoColorHasAValueOrTheTerminalIsDumb) {
  EXPECT_TRUE(ColoursWanted("", "xterm-256color"));
  EXPECT_TRUE(ColoursWanted("", ""));
  EXPECT_FALSE(ColoursWanted("1", "xterm"));
  EXPECT_FALSE(ColoursWanted("0", "xterm"));  // any value counts
  EXPECT_FALSE(ColoursWanted("", "dumb"));
  EXPECT_TRUE(ColoursWanted("", "dumber"));
}

TEST(ConsoleRulesTest, FirstSetLocaleVariableDecidesUtf8) {
  struct Case {
    const char* All;
    const char* Ctype;
    const char* Lang;
    bool Utf8;
  };
  // An empty value passes the decision on and a set one ends it: C in All gives false although
  // Lang names UTF-8.
  const Case cases[] = {
      {"", "", "de_DE.UTF-8", true},       {"", "", "C.utf8", true},
      {"", "", "en_US.ISO-8859-1", false}, {"", "", "", false},
      {"C", "", "de_DE.UTF-8", false},     {"", "POSIX", "de_DE.UTF-8", false},
      {"", "en_GB.Utf-8", "C", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleIsUtf8(c.All, c.Ctype, c.Lang), c.Utf8)
        << c.All << "|" << c.Ctype << "|" << c.Lang;
  }
}

TEST(ConsoleRulesTest, C1BytesWrittenOutForATerminalWithoutUtf8) {
  struct Case {
    std::string Text;
    std::string Sent;
  };
  // The literal for 0x9B is split because a hex escape would otherwise take the 2 as a further
  // digit.
  const Case cases[] = {
      {"plain", "plain"},
      {"\x9b"
       "2J",
       "\\x9B2J"},
      {"J\x94rg M\x81ller", "J\\x94rg M\\x81ller"},
      {"\x80\x9f", "\\x80\\x9F"},
      {"\x7f\xa0\xe1\xff", "\x7f\xa0\xe1\xff"},  // DEL is the report's, 0xA0-0xFF pass
      {"", ""},
  };
  for (const Case& c : cases) {
    // The leading mark shows that the call appends and keeps what out already held.
    std::string out = "<";
    AppendWithC1Shown(c.Text, &out);
    EXPECT_EQ(out, "<" + c.Sent) << c.Sent;
  }
}

}  // namespace
}  // namespace hpw
