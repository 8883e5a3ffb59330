// The own address as read from SCHEDULE.BBS in the mail system's home folder.
#include "run/own_address.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "context/run_context.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

struct ScheduleCase {
  const char* Name;
  std::string Bytes;
  const char* Net;
  const char* Node;
};

class OwnAddressTest : public testing::TempDriveTest,
                       public ::testing::WithParamInterface<ScheduleCase> {
 protected:
  RunContext run_;
};

TEST_P(OwnAddressTest, ReadsNetAndNode) {
  WriteFile("GT/SCHEDULE.BBS", GetParam().Bytes);
  run_.HomeDir = "C:\\GT\\";
  ReadOwnAddress(run_);
  EXPECT_EQ(run_.OwnNet.Str(), GetParam().Net);
  EXPECT_EQ(run_.OwnNode.Str(), GetParam().Node);
}

const std::string kLongLine = std::string(80, 'Z') + "NET=9";

INSTANTIATE_TEST_SUITE_P(
    Table, OwnAddressTest,
    ::testing::Values(
        ScheduleCase{"Plain", "NET=2\r\nNODE=15\r\n", "002", "015"},
        ScheduleCase{"LowerCase", "net=2\r\nnode=15\r\n", "002", "015"},
        ScheduleCase{"AmongOtherLines", "; schedule\r\nEVENT=1\r\nNODE=15\r\nDIAL=5\r\nNET=2\r\n",
                     "002", "015"},
        ScheduleCase{"FirstThreeCharacters", "NET=1234\r\nNODE=56789\r\n", "123", "567"},
        ScheduleCase{"EmptyValue", "NET=\r\nNODE=4\r\n", "000", "004"},
        ScheduleCase{"EmptyFile", "", "000", "000"},
        ScheduleCase{"TrailingBlankKept", "NET=12 \r\n", "12 ", "000"},
        ScheduleCase{"LeadingBlankKept", "NET= 12\r\n", " 12", "000"},
        ScheduleCase{"LastLineWins", "NET=7\r\nNET=9\r\n", "009", "000"},
        ScheduleCase{"OnlyAtTheStart", "NETWORK=5\r\n NET=4\r\nNODE=3\r\n", "000", "003"},
        // The rest of an over-long line is skipped, not read as a line.
        ScheduleCase{"LongLine", kLongLine + "\r\nNODE=3\r\n", "000", "003"},
        ScheduleCase{"CrEndsLine", "NET=5\rNODE=6", "005", "006"},
        ScheduleCase{"LfIsPartOfTheLine", "NET=5\nNODE=6\r\n", "5\nN", "000"},
        ScheduleCase{"CtrlZEndsFile", "NET=5\r\n\x1ANODE=6\r\n", "005", "000"}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) {
      return std::string(info.param.Name);
    });

class OwnAddressFileTest : public testing::TempDriveTest {
 protected:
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
}

TEST_F(OwnAddressFileTest, MissingScheduleIsRunTimeError2) {
  run_.HomeDir = "C:\\GT\\";
  MakeFolder("GT");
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
  EXPECT_EXIT(ReadOwnAddress(run_), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace hpw
