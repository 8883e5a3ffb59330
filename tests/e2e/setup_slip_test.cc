// A set-up mistake stops the run before any work and before the log is
// made: the drive is left byte for byte and time for time, and the words
// say what is wrong, where and what to do.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;

// Every entry below the folder with what a run could change about it: its
// kind and mode, its size, its modification and change times, and for a
// file its bytes.
TreeContents DriveState(const std::string& root) {
  TreeContents state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info = {};
    const std::string path = entry.path().string();
    if (lstat(path.c_str(), &info) != 0) continue;
    std::string line =
        std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
        std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
    if (S_ISREG(info.st_mode)) {
      std::string bytes;
      if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
          bytes.append(buffer, n);
        std::fclose(file);
      }
      line += " " + bytes;
    }
    state[path.substr(root.size())] = line;
  }
  return state;
}

struct Slip {
  const char* Name;
  std::string Schedule;  // SCHEDULE.BBS's bytes; "-" for none
  std::map<std::string, std::string> Variables;
  int Status;
  const char* Words;       // a piece of what standard error says
  const char* Shell = "";  // a shell command run in the drive's folder first
};

void PrintTo(const Slip& slip, std::ostream* os) { *os << slip.Name; }

class SetUpSlipTest : public E2eTest, public ::testing::WithParamInterface<Slip> {};

TEST_P(SetUpSlipTest, LeavesTheDriveAsItWas) {
  const Slip& slip = GetParam();
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  if (slip.Schedule == "-") {
    fs::remove(Host("SCHEDULE.BBS"));
  } else {
    WriteFile("SCHEDULE.BBS", slip.Schedule);
  }
  if (*slip.Shell != 0) Shell("cd " + hpw::testing::ShellQuoted(root_) + " && " + slip.Shell);
  const auto before = DriveState(root_);
  ProgramResult run = Hopward({}, slip.Variables);
  EXPECT_EQ(run.ExitStatus, slip.Status) << run.Err;
  EXPECT_TRUE(Contains(run.Err, slip.Words)) << run.Err;
  EXPECT_EQ(TreeDifference(before, DriveState(root_)), "");
  EXPECT_FALSE(Contains(run.Out, "Tolvane's Hopwarden")) << run.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetUpSlipTest,
    ::testing::Values(
        Slip{"ScheduleMissing", "-", {}, 2, "cannot open C:\\SCHEDULE.BBS"},
        Slip{"ScheduleWithoutAddress", "; none\r\n", {}, 78, "there is no NET= and no NODE= line"},
        Slip{"ScheduleWithUnixLineEndsAndNoNode", "NET=101\n", {}, 78, "there is no NODE= line"},
        Slip{"NetNotANumber",
             "NET=1o1\r\nNODE=205\r\n",
             {},
             78,
             "SCHEDULE.BBS): line 1: NET=1o1 is not a number"},
        Slip{"NodeZero", "NET=101\r\nNODE=0\r\n", {}, 78, "line 2: NODE=0 is zero"},
        Slip{"NetOutOfRange",
             "NET=65536\r\nNODE=1\r\n",
             {},
             78,
             "line 1: NET=65536 is out of range (1 to 999)"},
        Slip{"NulInValue",
             std::string("NET=\0\r\nNODE=1\r\n", 15),
             {},
             78,
             "line 1: NET=\\x00 is not a number"},
        Slip{"GtpathMissingFolder",
             "NET=101\r\nNODE=205\r\n",
             {{"GTPATH", "C:\\NOWHERE"}},
             3,
             "cannot find the home folder that GTPATH names"},
        Slip{"ComspecNoProgram",
             "NET=101\r\nNODE=205\r\n",
             {{"COMSPEC", "/no/such/hpwcmd"}},
             2,
             "COMSPEC names no program"},
        Slip{"DriveFolderMissing",
             "NET=101\r\nNODE=205\r\n",
             {{"DOSDRIVE_C", "/tmp/hpw-no-such-drive"}},
             3,
             "DOSDRIVE_C names /tmp/hpw-no-such-drive, which is not a folder on this host; set it "
             "to the host folder of drive C:"},
        Slip{"DatabaseFolderAsAHostPath",
             "NET=101\r\nNODE=205\r\n",
             {{"HPWDAT", "/var/lib/hpw-none"}},
             3,
             "HPWDAT takes a DOS path, not a host path: set HPWDAT to the DOS path of a folder"},
        Slip{"OutboundMissing",
             "NET=101\r\nNODE=205\r\n",
             {},
             3,
             "cannot change to the folder C:\\mailout",
             "rm -r MAILOUT"},
        Slip{"OutboundIsAFile",
             "NET=101\r\nNODE=205\r\n",
             {},
             78,
             "/MAILOUT): it is not a folder",
             "rm -r MAILOUT && echo x > MAILOUT"},
        // Found now, not after every bundle was handled.
        Slip{"DatabaseFolderMissing",
             "NET=101\r\nNODE=205\r\n",
             {{"HPWDAT", "C:\\NODATA"}},
             3,
             "cannot make the database in the folder of C:\\NODATA\\HOPWARD.DAT"},
        Slip{"DatabaseIsAFolder",
             "NET=101\r\nNODE=205\r\n",
             {},
             78,
             "cannot use the database C:\\HOPWARD.DAT",
             "mkdir HOPWARD.DAT"},
        Slip{"LogIsAFolder",
             "NET=101\r\nNODE=205\r\n",
             {},
             78,
             "HOPWARD.LOG): it is not a file",
             "mkdir HOPWARD.LOG"}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.Name); });

// Access the user hopward runs as lacks: found before any work, named with
// the user and the owner, and the drive left as it was. Run as nobody over
// a drive nobody owns, with one entry given back to root.
struct AccessSlip {
  const char* Name;
  const char* Shell;  // run in the drive's folder, as root, after the chown
  const char* Words;
};

void PrintTo(const AccessSlip& slip, std::ostream* os) { *os << slip.Name; }

class AccessSlipTest : public E2eTest, public ::testing::WithParamInterface<AccessSlip> {};

TEST_P(AccessSlipTest, NamesTheUserAndTheOwner) {
  if (const std::string why = WhyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  WriteFile("HOPWARD.LOG", "earlier runs\r\n");
  Shell("chown -R nobody " + hpw::testing::ShellQuoted(root_) + " && cd " +
        hpw::testing::ShellQuoted(root_) + " && " + GetParam().Shell);
  const auto before = DriveState(root_);
  ProgramResult run = HopwardAsNobody();
  EXPECT_EQ(run.ExitStatus, 5) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Err, GetParam().Words)) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "access denied: nobody, whom the run acts as, may not")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "(owner root, mode ")) << run.Err;
  EXPECT_EQ(TreeDifference(before, DriveState(root_)), "");
  Shell("chown -R root " + hpw::testing::ShellQuoted(root_) + " && chmod -R u+rwx " +
        hpw::testing::ShellQuoted(root_));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessSlipTest,
    ::testing::Values(AccessSlip{"OutboundClosed", "chown root MAILOUT && chmod 000 MAILOUT",
                                 "cannot work in the outbound folder C:\\MAILOUT"},
                      AccessSlip{"OutboundReadOnly", "chown root MAILOUT && chmod 555 MAILOUT",
                                 "may not enter, read and write it"},
                      AccessSlip{"ScheduleNotReadable",
                                 "chown root SCHEDULE.BBS && chmod 600 SCHEDULE.BBS",
                                 "let nobody read C:\\SCHEDULE.BBS (chmod a+r "},
                      AccessSlip{"LogNotWritable",
                                 "chown root HOPWARD.LOG && chmod 644 HOPWARD.LOG",
                                 "cannot use the log C:\\HOPWARD.LOG"},
                      AccessSlip{"DatabaseFolderNotWritable", "chown root . && chmod 755 .",
                                 "cannot use the database C:\\HOPWARD.DAT"}),
    [](const ::testing::TestParamInfo<AccessSlip>& info) { return std::string(info.param.Name); });

// A schedule file saved with Unix line ends is read as the sysop wrote it.
TEST_F(SetUpSlipTest, UnixLineEndsGiveTheOwnAddress) {
  WriteFile("SCHEDULE.BBS", "; saved on a Unix host\nNET=101\nNODE=205\n");
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_TRUE(Contains(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"), "Route: */* 101/205"));
}

}  // namespace
}  // namespace hpw::e2e
