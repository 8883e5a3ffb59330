// The looks a sysop takes before and beside the runs: --check shows the
// set-up with a verdict per item, --database what HOPWARD.DAT holds, both
// touching nothing; --quiet keeps the screen to what needs the sysop and
// one summary line, while the log gets the whole report.
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;

// Every entry below the folder, with its kind, mode, size, times and bytes.
std::string DriveState(const std::string& root) {
  std::string state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info = {};
    const std::string path = entry.path().string();
    if (lstat(path.c_str(), &info) != 0) continue;
    state += path.substr(root.size()) + " " + std::to_string(info.st_mode) + " " +
             std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
             std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) +
             "." + std::to_string(info.st_ctim.tv_nsec) + "\n";
    if (S_ISREG(info.st_mode)) state += hpw::testing::ReadHostFile(path) + "\n";
  }
  return state;
}

class LookBeforeRunTest : public E2eTest {
 protected:
  void MakeOutbound() {
    MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
    MakeArc("MAILOUT/G0BBB300.101", {{"MSG00002.TXT", Message("Cleo", "Dan", "")}});
  }
};

TEST_F(LookBeforeRunTest, CheckShowsEachItemAndTouchesNothing) {
  MakeOutbound();
  const std::string before = DriveState(root_);
  ProgramResult check = Hopward({"--check"});
  EXPECT_EQ(check.ExitStatus, 0) << check.Out << check.Err;
  EXPECT_EQ(DriveState(root_), before);
  const std::string lines[] = {
      "drive C:  " + root_ + ": ok\n",
      "home folder (GTPATH)  C:\\ (" + root_ + "): ok\n",
      "SCHEDULE.BBS  C:\\SCHEDULE.BBS (" + root_ + "/SCHEDULE.BBS): ok, own address 101/205\n",
      "database (GTPATH)  C:\\HOPWARD.DAT (" + root_ + "/HOPWARD.DAT): ok\n",
      "log (GTPATH)  C:\\HOPWARD.LOG (" + root_ + "/HOPWARD.LOG): ok\n",
      "outbound  C:\\MAILOUT (" + root_ + "/MAILOUT): ok\n",
      "COMSPEC  " + comspec_ + ": ok\n",
      "run lock  C:\\MAILOUT (" + root_ + "/MAILOUT): ok, no other run\n",
  };
  for (const std::string& line : lines) EXPECT_TRUE(Contains(check.Out, line)) << line << check.Out;
  EXPECT_TRUE(std::regex_search(check.Out, std::regex("\nuser  [^ ]+: ok, user [0-9]+, group")))
      << check.Out;
  EXPECT_EQ(check.Err, "");
}

// Another run's lock is a fact to know, not a fault: the item says so,
// and what a run would do then.
TEST_F(LookBeforeRunTest, CheckTellsWhetherAnotherRunHoldsTheLock) {
  std::map<std::string, std::string> env = HopwardEnvironment(root_, comspec_);
  ProgramResult check = hpw::testing::RunShell(
      "flock " + Host("MAILOUT") + " " + bin_ + "/hopward --check", {.Folder = root_, .Env = env});
  EXPECT_EQ(check.ExitStatus, 0) << check.Out << check.Err;
  EXPECT_TRUE(std::regex_search(
      check.Out, std::regex("\nrun lock  C:\\\\MAILOUT \\([^)]*\\): ok, another run holds it "
                            "\\(process [0-9]+\\); a run now would exit 75\n")))
      << check.Out;
}

// The mailer's flag folder is an item only when HPWBUSYDIR names one.
TEST_F(LookBeforeRunTest, CheckShowsTheBusyFlagFolderWhenSet) {
  EXPECT_FALSE(Contains(Hopward({"--check"}).Out, "HPWBUSYDIR"));
  fs::create_directory(Host("OUTBOUND"));
  ProgramResult set = Hopward({"--check"}, {{"HPWBUSYDIR", Host("OUTBOUND")}});
  EXPECT_EQ(set.ExitStatus, 0) << set.Out;
  EXPECT_TRUE(Contains(set.Out, "busy flags (HPWBUSYDIR)  " + Host("OUTBOUND") + ": ok\n"))
      << set.Out;
  ProgramResult missing = Hopward({"--check"}, {{"HPWBUSYDIR", Host("NOWHERE")}});
  EXPECT_EQ(missing.ExitStatus, 78) << missing.Out;
  EXPECT_TRUE(Contains(missing.Out,
                       "busy flags (HPWBUSYDIR)  " + Host("NOWHERE") + ": WRONG: path not found\n"))
      << missing.Out;
}

TEST_F(LookBeforeRunTest, CheckNamesEachWrongItemWithStatus78) {
  struct Case {
    const char* Label;
    std::map<std::string, std::string> Env;
    std::string Schedule;
    const char* Wrong;
  };
  const Case cases[] = {
      {"no home folder",
       {{"GTPATH", "C:\\NOWHERE"}},
       "NET=1\r\nNODE=2\r\n",
       "home folder (GTPATH)  C:\\NOWHERE\\ ("},
      {"bad address", {}, "NET=1\r\nNODE=x\r\n", "WRONG: line 2: NODE=x is not a number"},
      {"no interpreter",
       {{"COMSPEC", "/no/such/hpwcmd"}},
       "NET=1\r\nNODE=2\r\n",
       "COMSPEC  /no/such/hpwcmd: WRONG: COMSPEC names no program"},
      {"no log folder",
       {{"HPWLOG", "C:\\LOGS"}},
       "NET=1\r\nNODE=2\r\n",
       "log (HPWLOG)  C:\\LOGS\\HOPWARD.LOG ("},
  };
  for (const Case& c : cases) {
    WriteFile("SCHEDULE.BBS", c.Schedule);
    const std::string before = DriveState(root_);
    ProgramResult check = Hopward({"--check"}, c.Env);
    EXPECT_EQ(check.ExitStatus, 78) << c.Label << "\n" << check.Out;
    EXPECT_TRUE(Contains(check.Out, c.Wrong)) << c.Label << "\n" << check.Out;
    EXPECT_EQ(DriveState(root_), before) << c.Label;
  }
}

TEST_F(LookBeforeRunTest, DatabaseShownForAPersonAndUntouched) {
  ProgramResult none = Hopward({"--database"});
  EXPECT_EQ(none.ExitStatus, 0);
  EXPECT_TRUE(Contains(none.Out, "no database yet")) << none.Out;
  EXPECT_FALSE(Exists("HOPWARD.DAT"));

  MakeOutbound();
  ASSERT_EQ(Hopward().ExitStatus, 0);
  const std::string before = DriveState(root_);
  ProgramResult shown = Hopward({"--database"});
  EXPECT_EQ(shown.ExitStatus, 0) << shown.Err;
  EXPECT_EQ(DriveState(root_), before);
  // Each bundle with its size and the local time of its file.
  for (const char* name : {"B0AAA300.101", "G0BBB300.101"}) {
    struct stat info = {};
    ASSERT_EQ(stat(Host(std::string("MAILOUT/") + name).c_str(), &info), 0);
    char when[32];
    const time_t even = info.st_mtime - (info.st_mtime % 2);  // DOS times step by two seconds
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", localtime(&even));
    const std::string line =
        std::string(name) + " " + std::to_string(info.st_size) + " bytes  " + when + "\n";
    EXPECT_TRUE(Contains(shown.Out, line)) << line << shown.Out;
  }
  EXPECT_TRUE(Contains(shown.Out, "\n2 bundles\n")) << shown.Out;
}

TEST_F(LookBeforeRunTest, QuietScreenHasWhatNeedsTheSysopAndOneSummaryLine) {
  MakeOutbound();
  WriteFile("MAILOUT/B0BAD300.101", "PK\x03\x04 not really a zip");
  WriteFile("MAILOUT/B0EMPT00.101", "");
  ProgramResult quiet = Hopward({"-q"});
  EXPECT_EQ(quiet.ExitStatus == 0 || quiet.ExitStatus == 1, true) << quiet.Out << quiet.Err;
  const std::vector<std::string> lines = SplitHostLines(quiet.Out);
  ASSERT_EQ(lines.size(), 2u) << quiet.Out;
  EXPECT_EQ(lines[0].rfind("B0BAD300.101 - ", 0), 0u) << quiet.Out;
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("2 bundles handled, 2 messages routed, "
                                                    "2 bundles left alone, duration 0:0[0-9]")))
      << lines[1];
  // The log has the whole report, as a run without -q writes it.
  const std::string log = ReadFile("HOPWARD.LOG");
  for (const char* piece : {"Tolvane's Hopwarden", "B0EMPT00.101 - empty, left alone",
                            "Ann -> Bert - starting Route", " PKUNZIPs,  ", "B0BAD300.101 - "}) {
    EXPECT_TRUE(Contains(log, piece)) << piece << "\n" << log;
  }
  // Nothing left to do: nothing but the summary line.
  ProgramResult again = Hopward({"--quiet"});
  ASSERT_EQ(SplitHostLines(again.Out).size(), 2u) << again.Out;
  EXPECT_TRUE(Contains(again.Out, "0 bundles handled, 0 messages routed, 2 bundles left alone"))
      << again.Out;
}

// The screen with the run's time and duration masked, and the dry run's
// own note line taken out.
std::string Comparable(std::string screen) {
  screen = std::regex_replace(screen, std::regex("run at [0-9/ :]{19}"), "run at T");
  screen = std::regex_replace(screen, std::regex("Duration [0-9]+:[0-9]+"), "Duration D");
  screen = std::regex_replace(screen, std::regex("[A-Z][a-z]{2}[0-9]{1,2}|[a-z]{1,2}[0-9]{1,2}"),
                              "STAMP");
  return std::regex_replace(screen, std::regex("Dry run on private copies in [^\n]*\n"), "");
}

TEST_F(LookBeforeRunTest, DryRunShowsTheRealReportAndTouchesNothing) {
  MakeOutbound();
  ASSERT_EQ(Hopward().ExitStatus, 0);
  // One bundle known and unchanged, one changed, one new.
  MakeZip("MAILOUT/B0CCC300.101", {{"MSG00003.TXT", Message("Eve", "Fred", "")}});
  MakeArc("MAILOUT/G0BBB300.101", {{"MSG00002.TXT", Message("Cleo", "Dan", "")},
                                   {"MSG00004.TXT", Message("Gus", "Hal", "")}});
  const std::string before = DriveState(root_);
  ProgramResult dry = Hopward({"--dry-run"});
  EXPECT_EQ(dry.ExitStatus, 0) << dry.Out << dry.Err;
  EXPECT_EQ(DriveState(root_), before);
  EXPECT_TRUE(Contains(dry.Out, "Dry run on private copies in ")) << dry.Out;
  EXPECT_TRUE(Contains(dry.Out, "Route: */* 101/205")) << dry.Out;
  EXPECT_TRUE(Contains(dry.Out, "B0AAA300.101 - no change since last run")) << dry.Out;
  // The scratch folder is gone.
  const std::string note = dry.Out.substr(dry.Out.find("private copies in ") + 18);
  EXPECT_FALSE(fs::exists(note.substr(0, note.find(';')))) << note;

  ProgramResult real = Hopward({"-n", "-q"});
  EXPECT_EQ(DriveState(root_), before);
  ProgramResult whole = Hopward();
  ASSERT_EQ(whole.ExitStatus, 0) << whole.Err;
  EXPECT_EQ(Comparable(dry.Out), Comparable(whole.Out));
  EXPECT_TRUE(Contains(real.Out, "2 bundles handled, 3 messages routed")) << real.Out;
}

// A dry run stopped by a run-time error (the work folder of its first
// bundle cannot be made: the third folder it makes, after the scratch
// folder and its MAILOUT) takes its scratch folder with it.
TEST_F(LookBeforeRunTest, DryRunEndedByARunTimeErrorLeavesNoScratchFolder) {
  MakeOutbound();
  const std::string before = DriveState(root_);
  fs::create_directories(Host("TMP"));
  ProgramResult dry =
      Hopward({"--dry-run"}, {{"TMPDIR", Host("TMP")}, {"HPW_TEST_FAULT", "MakeDir,3,5"}});
  EXPECT_EQ(dry.ExitStatus, 5) << dry.Out << dry.Err;
  EXPECT_TRUE(Contains(dry.Out, "Dry run on private copies in " + Host("TMP"))) << dry.Out;
  EXPECT_TRUE(Contains(LastLine(dry.Out), "Runtime error 005 at walk/")) << dry.Out;
  EXPECT_TRUE(fs::is_empty(Host("TMP")));
  fs::remove_all(Host("TMP"));
  EXPECT_EQ(DriveState(root_), before);
}

}  // namespace
}  // namespace hpw::e2e
