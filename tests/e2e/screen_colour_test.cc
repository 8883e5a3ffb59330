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
  // Further variables go in front of the program, as "NAME=value ".
  std::string OnTerminal(bool no_color, const std::string& comspec = "",
                         const std::string& variables = "TERM=xterm ") {
    std::string command = "cd " + root_ + " && DOSDRIVE_C=" + root_ +
                          " COMSPEC=" + (comspec.empty() ? bin_ + "/hpwcmd" : comspec) + " " +
                          (no_color ? "NO_COLOR=1 " : "") + variables + bin_ + "/hopward";
    return RunProgram({"/bin/sh", "-c", "env -u NO_COLOR script -qec '" + command + "' /dev/null"},
                      {.Folder = "/"})
        .Out;
  }
};

TEST_F(ScreenColourTest, ColoursOnATerminalOnly) {
  std::string screen = OnTerminal(false);
  // Colour 11 (light cyan), then 3 (cyan), 4 (red) and 14 (yellow).
  EXPECT_NE(screen.find("\x1b[96mTolvane's Hopwarden\x1b[36m #204\x1b[31m - \x1b[93mrun at "),
            std::string::npos)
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
  hpw::testing::WriteScript(Host("BREAK.SH"), "kill -INT $PPID\nsleep 1");
  std::string screen = OnTerminal(false, Host("BREAK.SH"));
  EXPECT_NE(screen.find("Tolvane's Hopwarden"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("PKARC scrambled"), std::string::npos);
  ASSERT_NE(screen.rfind('\x1b'), std::string::npos);
  EXPECT_EQ(screen.substr(screen.rfind('\x1b'), 4), "\x1b[0m");
}

// The colour of every piece of the report lines, as the terminal gets them
// (a colour code is sent only when the colour changes).
TEST_F(ScreenColourTest, EachPieceOfTheReportInItsColour) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  WriteFile("MAILOUT/B0EMPT00.101", "");
  const std::string first = OnTerminal(false);
  const char* const pieces[] = {
      "\x1b[31mB0EMPT00.101\x1b[32m - empty, left alone\r\n",
      "\x1b[31mB0AAA300.101\x1b[36m 1 members, 1 extracted\r\n",
      "\x1b[93m   MSG00001.TXT\x1b[33m Ann -> Bert\x1b[91m - starting Route\r\n\x1b[95m   Route: "
      "*/* 101/205",
      "\x1b[35m1 PKUNZIPs,  \x1b[31m1 PKZIPs,  \x1b[32m0 PKXARCs,  \x1b[36m0 PKARCs,  "
      "\x1b[93mDuration ",
      ("\r\n\x1b[94m1 Messages,  \x1b[96m1 Started Route,  \x1b[33m0 Left Route,  \x1b[91m0 Added "
       "Route,  "
       "\x1b[92m0 Encrypted\r\n"),
      "\r\n\x1b[95m0 Updated Route,  \x1b[31m0 Updated (changed),  \x1b[32m0 Updated (gaps)\r\n",
      "\r\n\x1b[36m1 Time formatted,  \x1b[35m0 PKZIP scrambled,  \x1b[94m0 PKARC scrambled\r\n",
  };
  for (const char* piece : pieces)
    EXPECT_NE(first.find(piece), std::string::npos) << piece << "\n" << first;

  const std::string second = OnTerminal(false);
  EXPECT_NE(second.find("\x1b[31mB0AAA300.101\x1b[32m - no change since last run\r\n"),
            std::string::npos)
      << second;
}

TEST_F(ScreenColourTest, ColourOnlyWhereItIsWanted) {
  // An empty NO_COLOR does not count as set; TERM=dumb has no colours.
  EXPECT_NE(OnTerminal(false, "", "TERM=xterm NO_COLOR= ").find("\x1b[96mTolvane's Hopwarden"),
            std::string::npos);
  EXPECT_EQ(OnTerminal(false, "", "TERM=dumb ").find('\x1b'), std::string::npos);
  // Through a pipe the report is plain text, and all of it arrives.
  ProgramResult piped = RunProgram(
      {"/bin/sh", "-c", bin_ + "/hopward | cat"},
      {.Folder = root_, .Env = {{"DOSDRIVE_C", root_}, {"COMSPEC", comspec_}, {"TERM", "xterm"}}});
  ASSERT_EQ(piped.ExitStatus, 0) << piped.Err;
  EXPECT_EQ(piped.Out.find('\x1b'), std::string::npos) << piped.Out;
  EXPECT_NE(piped.Out.find("Tolvane's Hopwarden #204 - run at "), std::string::npos) << piped.Out;
  EXPECT_NE(piped.Out.find("PKARC scrambled"), std::string::npos) << piped.Out;
  EXPECT_EQ(piped.Err, "");
}

// A message's first lines are shown on the screen and in the log: their
// control bytes are written out, so no mail can drive the sysop's terminal.
TEST_F(ScreenColourTest, MailTextCannotSendControlBytes) {
  const std::string hostile =
      "Eve\x1b]0;owned\x07\x1b[2J\x9b"
      "2J";
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message(hostile, "M\x81ller", "")}});
  ProgramResult piped = Hopward();
  ASSERT_EQ(piped.ExitStatus, 0) << piped.Err;
  const std::string shown =
      "Eve\\x1B]0;owned\\x07\\x1B[2J\x9b"
      "2J";
  for (const std::string& channel : {piped.Out, ReadFile("HOPWARD.LOG")}) {
    EXPECT_EQ(channel.find('\x1b'), std::string::npos) << channel;
    EXPECT_EQ(channel.find('\x07'), std::string::npos) << channel;
    EXPECT_NE(channel.find(shown + " -> M\x81ller"), std::string::npos) << channel;
  }
  // The message itself keeps its bytes.
  EXPECT_NE(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT").find("From: " + hostile + "\r\n"),
            std::string::npos);
}

TEST_F(ScreenColourTest, PcCharactersOnAUtf8Terminal) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("J\x94rg", "M\x81ller\x1b", "")}});
  const std::string utf8 = OnTerminal(true, "", "TERM=xterm LC_ALL= LC_CTYPE= LANG=C.UTF-8 ");
  EXPECT_NE(utf8.find("J\xc3\xb6rg -> M\xc3\xbcller\\x1B"), std::string::npos) << utf8;
  // The log keeps the bytes as the message has them.
  EXPECT_NE(ReadFile("HOPWARD.LOG").find("J\x94rg -> M\x81ller\\x1B"), std::string::npos);
}

// A terminal that does not speak UTF-8 would take 0x80-0x9F as control
// codes (0x9B as ESC [): those bytes are written out; 0xA0-0xFF are sent,
// and the log keeps every byte.
TEST_F(ScreenColourTest, C1BytesWrittenOutOnATerminalWithoutUtf8) {
  MakeZip("MAILOUT/B0BBB300.101", {{"MSG00002.TXT", Message("J\x94rg\x9b"
                                                            "2J",
                                                            "Ann \xe1\xa0", "")}});
  const std::string plain = OnTerminal(true, "", "TERM=xterm LC_ALL= LC_CTYPE= LANG=C ");
  EXPECT_NE(plain.find("J\\x94rg\\x9B2J -> Ann \xe1\xa0"), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\x9b'), std::string::npos) << plain;
  EXPECT_NE(ReadFile("HOPWARD.LOG")
                .find("J\x94rg\x9b"
                      "2J -> Ann \xe1\xa0"),
            std::string::npos);
}

}  // namespace
}  // namespace hpw::e2e
