// The own address as read from SCHEDULE.BBS in the mail system's home folder.
#include "run/own_address.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "context/run_context.h"
#include "run/setup_failure.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

// One schedule file and what must come of it. On a problem Net and Node are both empty, even where
// one of the two lines was good.
struct ScheduleCase {
  const char* Name;
  // A std::string and not a char pointer, so that a row can hold NUL bytes when it gives the
  // length itself.
  std::string Bytes;
  const char* Net;
  const char* Node;
  const char* Problem;  // empty when the address is good
};

class OwnAddressTest : public testing::TempDriveTest,
                       public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(OwnAddressTest, ReadsNetAndNodeOrNamesTheProblem) {
  WriteFile("GT/SCHEDULE.BBS", GetParam().Bytes);
  // The folder is passed with its trailing backslash. The problem text starts at the line or the
  // missing item, without the file's name; ReadOwnAddress puts the file in front of it.
  const OwnAddress address = AddressFromScheduleLines(ReadScheduleLines("C:\\GT\\"));
  EXPECT_EQ(address.Problem, GetParam().Problem);
  EXPECT_EQ(address.Net.Str(), GetParam().Net);
  EXPECT_EQ(address.Node.Str(), GetParam().Node);
}

// The 80 filler bytes push NET= to bytes 81 to 84, just past the part of a line that is looked at.
const std::string kLongLine = std::string(80, 'Z') + "NET=9";

INSTANTIATE_TEST_SUITE_P(
    Table, OwnAddressTest,
    ::testing::Values(
        ScheduleCase{"Plain", "NET=2\r\nNODE=15\r\n", "002", "015", ""},
        ScheduleCase{"LowerCase", "net=2\r\nnode=15\r\n", "002", "015", ""},
        ScheduleCase{"AmongOtherLines", "; schedule\r\nEVENT=1\r\nNODE=15\r\nDIAL=5\r\nNET=2\r\n",
                     "002", "015", ""},
        ScheduleCase{"ThreeDigits", "NET=101\r\nNODE=205\r\n", "101", "205", ""},
        ScheduleCase{"LeadingZeros", "NET=0101\r\nNODE=007\r\n", "101", "007", ""},
        ScheduleCase{"FourDigitsOutOfRange", "NET=1234\r\nNODE=56789\r\n", "", "",
                     "line 1: NET=1234 is out of range (1 to 999)"},
        ScheduleCase{"NodeOutOfRange", "NET=12\r\nNODE=56789\r\n", "", "",
                     "line 2: NODE=56789 is out of range (1 to 999)"},
        ScheduleCase{"EmptyValue", "NET=\r\nNODE=4\r\n", "", "", "line 1: NET= is not a number"},
        ScheduleCase{"EmptyFile", "", "", "", "there is no NET= and no NODE= line"},
        ScheduleCase{"NoNode", "NET=12 \r\n", "", "", "there is no NODE= line"},
        ScheduleCase{"NoNet", "NODE=12\r\n", "", "", "there is no NET= line"},
        ScheduleCase{"BlanksAroundLeftOut", "NET= 101 \r\nNODE=\t205\r\n", "101", "205", ""},
        ScheduleCase{"BlankInside", "NET=1 01\r\nNODE=205\r\n", "", "",
                     "line 1: NET=1 01 is not a number"},
        ScheduleCase{"Zero", "NET=101\r\nNODE=000\r\n", "", "", "line 2: NODE=000 is zero"},
        ScheduleCase{"Letters", "NET=abc\r\nNODE=1\r\n", "", "", "line 1: NET=abc is not a number"},
        ScheduleCase{"NulBytesWrittenOut", std::string("NET=\0\0\r\nNODE=1\r\n", 17), "", "",
                     "line 1: NET=\\x00\\x00 is not a number"},
        ScheduleCase{"Negative", "NET=-5\r\nNODE=1\r\n", "", "", "line 1: NET=-5 is not a number"},
        ScheduleCase{"LastLineWins", "NET=7\r\nNET=9\r\nNODE=1\r\n", "009", "001", ""},
        ScheduleCase{"LastLineNamedWhenBad", "NET=7\r\nNODE=1\r\nNET=x\r\n", "", "",
                     "line 3: NET=x is not a number"},
        ScheduleCase{"OnlyAtTheStart", "NETWORK=5\r\n NET=4\r\nNODE=3\r\n", "", "",
                     "there is no NET= line"},
        // Only the first 80 bytes of a line are looked at.
        ScheduleCase{"LongLine", kLongLine + "\r\nNODE=3\r\nNET=4\r\n", "004", "003", ""},
        ScheduleCase{"CrEndsLine", "NET=5\rNODE=6", "005", "006", ""},
        ScheduleCase{"LfEndsLine", "NET=5\nNODE=6\n", "005", "006", ""},
        ScheduleCase{"LineEndsMixed", "; x\nNET=5\r\nEVENT\rNODE=x\n", "", "",
                     "line 4: NODE=x is not a number"},
        ScheduleCase{"CtrlZEndsFile", "NET=5\r\n\x1ANODE=6\r\n", "", "", "there is no NODE= line"}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) {
      // googletest takes only letters, digits and underscores in these names and needs them
      // unique, so the Name of a new row must keep to that.
      return std::string(info.param.Name);
    });

class OwnAddressFileTest : public testing::TempDriveTest {
 protected:
  // googletest builds a new fixture for each test, so no test sees an address that another one
  // read.
  RunContext run_;
};

// The home folder is the root of the current drive when GTPATH is unset,
// and names are looked up whatever their letter case on the host.
TEST_F(OwnAddressFileTest, FoundInTheRootWhateverItsCase) {
  WriteFile("schedule.bbs", "NET=3\r\nNODE=4\r\n");
  run_.HomeDir = "\\";
  ReadOwnAddress(run_);
  EXPECT_EQ(run_.OwnNet, "003");
  EXPECT_EQ(run_.OwnNode, "004");
  // The two joined forms have opposite orders: net before node with a slash, node before net with
  // a dot.
  EXPECT_EQ(run_.OwnNetNode, "003/004");
  EXPECT_EQ(run_.OwnNodeDotNet, "004.003");
}

// A bad address stops the run with the set-up status, naming the file with
// both its paths, the line and the value, and what to write.
TEST_F(OwnAddressFileTest, BadAddressStopsWithTheSetUpStatus) {
  WriteFile("GT/SCHEDULE.BBS", "NET=101\nNODE=0\n");
  run_.HomeDir = "C:\\GT\\";
  // The exit happens in a child process, so the test itself goes on, and the pattern is matched
  // against the child's standard error. The .* in it stands for the host folder of the temporary
  // drive, which the test does not know beforehand.
  EXPECT_EXIT(ReadOwnAddress(run_), ::testing::ExitedWithCode(78),
              "^hopward: cannot take the own address from C:\\\\GT\\\\SCHEDULE.BBS "
              "\\(/.*/GT/SCHEDULE.BBS\\): line 2: NODE=0 is zero\n"
              "hopward: write the system's own address into it as two lines such as NET=101 and "
              "NODE=205, each a number from 1 to 999\n$");
}

TEST_F(OwnAddressFileTest, MissingScheduleIsRunTimeError2) {
  run_.HomeDir = "C:\\GT\\";
  // The folder has to exist: without it the run would end with error 3, as in the next test, and
  // not with error 2 for the missing file.
  MakeFolder("GT");
  // The redirection below takes effect in the child process only; the test program keeps its own
  // standard output.
  EXPECT_EXIT(
      {
        // The error report goes to standard output, after the words on
        // standard error; the test sees standard error.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        ReadOwnAddress(run_);
      },
      ::testing::ExitedWithCode(2),
      "^hopward: cannot open C:\\\\GT\\\\SCHEDULE.BBS \\(/.*/GT/SCHEDULE.BBS\\): file not found\n"
      "hopward: SCHEDULE.BBS, with the own NET= and NODE= lines, must lie in the folder GTPATH "
      "names.*\n"
      "Runtime error 002 at run/own_address.cc:[0-9]+\\.");
}

TEST_F(OwnAddressFileTest, MissingHomeFolderIsRunTimeError3) {
  run_.HomeDir = "C:\\NOWHERE\\";
  // The empty pattern matches any output, so only the status is checked here.
  EXPECT_EXIT(ReadOwnAddress(run_), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace hpw
