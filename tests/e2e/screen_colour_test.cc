// On a terminal the screen gets the PC colours as ANSI codes, and the colour
// is reset at the end; the log never gets them.
#include <sys/stat.h>

#include "e2e_support.h"

namespace hpw::e2e {
namespace {

class ScreenColourTest : public E2eTest {
 protected:
  // Runs hopward on a pseudo-terminal made by script(1) and answers what the
  // terminal received.
  std::string OnTerminal(bool no_color, const std::string& comspec = "") {
    std::string command = "cd " + root_ + " && DOSDRIVE_C=" + root_ + " COMSPEC=" +
                          (comspec.empty() ? bin_ + "/hpwcmd" : comspec) + " " + (no_color ? "NO_COLOR=1 " : "") +
                          bin_ + "/hopward";
    return RunIn("/", {"/bin/sh", "-c", "env -u NO_COLOR script -qec '" + command + "' /dev/null"}).Out;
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

TEST_F(ScreenColourTest, ColourIsResetWhenTheRunIsBrokenOff) {
  // The first command the run starts interrupts it, as Ctrl-C would.
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  WriteFile("BREAK.SH", "#!/bin/sh\nkill -INT $PPID\nsleep 1\n");
  chmod(Host("BREAK.SH").c_str(), 0755);
  std::string screen = OnTerminal(false, Host("BREAK.SH"));
  EXPECT_NE(screen.find("Tolvane's Hopwarden"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("PKARC scrambled"), std::string::npos);
  ASSERT_NE(screen.rfind('\x1b'), std::string::npos);
  EXPECT_EQ(screen.substr(screen.rfind('\x1b'), 4), "\x1b[0m");
}

}  // namespace
}  // namespace hpw::e2e
