// On a terminal the screen gets the PC colours as ANSI codes, and the colour
// is reset at the end; the log never gets them.
#include "e2e_support.h"

namespace hpw::e2e {
namespace {

class ScreenColourTest : public E2eTest {
 protected:
  // Runs hopward on a pseudo-terminal made by script(1) and answers what the
  // terminal received.
  std::string OnTerminal(bool no_color) {
    std::string command = "cd " + root_ + " && DOSDRIVE_C=" + root_ + " COMSPEC=" + bin_ + "/hpwcmd " +
                          (no_color ? "NO_COLOR=1 " : "") + bin_ + "/hopward";
    return Shell("env -u NO_COLOR script -qec '" + command + "' /dev/null");
  }
};

TEST_F(ScreenColourTest, ColoursOnATerminalOnly) {
  std::string screen = OnTerminal(false);
  // Colour 11 (light cyan), then 3 (cyan), 4 (red) and 14 (yellow).
  EXPECT_NE(screen.find("\x1b[96mTolvane's Hopwarden\x1b[36m #204\x1b[31m - \x1b[93mrun at "), std::string::npos)
      << screen;
  EXPECT_NE(screen.rfind("\x1b[0m"), std::string::npos);
  EXPECT_GT(screen.rfind("\x1b[0m"), screen.rfind("PKARC scrambled"));
  EXPECT_EQ(ReadFile("HOPWARD.LOG").find('\x1b'), std::string::npos);

  std::string plain = OnTerminal(true);
  EXPECT_NE(plain.find("Tolvane's Hopwarden #204 - run at "), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace hpw::e2e
