// Start-up and shut-down of a run: banner, log, paths from the environment,
// and the stops before any bundle is touched.
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "e2e_support.h"

namespace hpw::e2e {
namespace {

const char* const kBanner =
    "\r\nTolvane's Hopwarden #204 - run at \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n\r\n";

class RunStartTest : public E2eTest {};

TEST_F(RunStartTest, BannerOnScreenAndInLogThenOneBlockPerRun) {
  ProgramResult first = Hopward();
  ASSERT_EQ(first.ExitStatus, 0) << first.Out << first.Err;
  std::string log = ReadFile("HOPWARD.LOG");
  EXPECT_TRUE(std::regex_search(log, std::regex(std::string("^") + kBanner))) << log;
  EXPECT_TRUE(std::regex_search(
      first.Out, std::regex("^\nTolvane's Hopwarden #204 - run at [0-9/ :]{19}\n\n")))
      << first.Out;
  EXPECT_EQ(first.Err, "");
  EXPECT_EQ(log.find('\x1b'), std::string::npos);

  ProgramResult second = Hopward();
  ASSERT_EQ(second.ExitStatus, 0);
  std::string both = ReadFile("HOPWARD.LOG");
  EXPECT_EQ(both.substr(0, log.size()), log);
  const std::regex banner(kBanner);
  auto blocks =
      std::distance(std::sregex_iterator(both.begin(), both.end(), banner), std::sregex_iterator());
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(ReadFile("HOPWARD.DAT"), "");
}

// A screen that fails at its very first write (here a full device) stops
// the run with a write error; the log's entry still begins with the banner.
TEST_F(RunStartTest, LogEntryBeginsWithTheBannerWhenTheScreenFailsAtOnce) {
  std::map<std::string, std::string> env = HopwardEnvironment(root_, comspec_);
  ProgramResult run = hpw::testing::RunShell("exec " + bin_ + "/hopward > /dev/full",
                                             {.Folder = root_, .Env = env});
  EXPECT_EQ(run.ExitStatus, 101) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "cannot write the report to the screen")) << run.Err;
  const std::string log = ReadFile("HOPWARD.LOG");
  EXPECT_TRUE(std::regex_match(
      log, std::regex(std::string(kBanner) + "Runtime error 101 at [a-z_/]+\\.cc:\\d+\\.\r\n")))
      << log;
}

TEST_F(RunStartTest, EnvironmentSelectsThePaths) {
  WriteFile("GT/SCHEDULE.BBS", "NET=1\r\nNODE=2\r\n");
  WriteFile("LOGS/.keep", "");
  WriteFile("DATA/.keep", "");
  ProgramResult run =
      Hopward({}, {{"GTPATH", "C:\\GT"}, {"HPWLOG", "\\LOGS"}, {"HPWDAT", "c:\\data\\"}});
  ASSERT_EQ(run.ExitStatus, 0) << run.Out;
  EXPECT_TRUE(Exists("LOGS/HOPWARD.LOG"));
  EXPECT_TRUE(Exists("DATA/HOPWARD.DAT"));
  EXPECT_FALSE(Exists("HOPWARD.LOG"));
  EXPECT_FALSE(Exists("GT/HOPWARD.LOG"));

  ProgramResult home = Hopward({}, {{"GTPATH", "C:\\GT"}});
  ASSERT_EQ(home.ExitStatus, 0);
  EXPECT_TRUE(Exists("GT/HOPWARD.LOG"));
  EXPECT_TRUE(Exists("GT/HOPWARD.DAT"));
}

TEST_F(RunStartTest, StopsWithRuntimeErrors) {
  // No MAILOUT: error 3 after start-up; the log has the banner.
  std::filesystem::remove(Host("MAILOUT"));
  ProgramResult no_mailout = Hopward();
  EXPECT_EQ(no_mailout.ExitStatus, 3);
  EXPECT_TRUE(std::regex_match(LastLine(no_mailout.Out),
                               std::regex("Runtime error 003 at [a-z_/]+\\.cc:\\d+\\.\n")))
      << no_mailout.Out;
  EXPECT_FALSE(Exists("HOPWARD.DAT"));

  // A log folder that does not exist: the run stops before the banner.
  ProgramResult no_log_folder = Hopward({}, {{"HPWLOG", "C:\\NOWHERE"}});
  EXPECT_EQ(no_log_folder.ExitStatus, 3);
  EXPECT_EQ(no_log_folder.Out.find("Tolvane"), std::string::npos) << no_log_folder.Out;
  EXPECT_TRUE(no_log_folder.Out.rfind("Runtime error 003 at ", 0) == 0);

  // No schedule file: error 2 before the banner, the log left as it was.
  std::filesystem::create_directory(Host("MAILOUT"));
  std::filesystem::remove(Host("SCHEDULE.BBS"));
  const std::string log_before = ReadFile("HOPWARD.LOG");
  ProgramResult no_schedule = Hopward();
  EXPECT_EQ(no_schedule.ExitStatus, 2);
  EXPECT_TRUE(LastLine(no_schedule.Out).rfind("Runtime error 002 at ", 0) == 0);
  EXPECT_EQ(no_schedule.Out.find("Tolvane's Hopwarden"), std::string::npos) << no_schedule.Out;
  EXPECT_EQ(ReadFile("HOPWARD.LOG"), log_before);
}

TEST_F(RunStartTest, CurrentDirectoryOutsideEveryDriveIsRefused) {
  std::filesystem::create_directory(Host("MAILOUT/SUB"));
  ProgramResult outside =
      RunProgram({bin_ + "/hopward"},
                 {.Folder = "/tmp", .Env = {{"DOSDRIVE_C", Host("MAILOUT/SUB")}, {"COMSPEC", ""}}});
  EXPECT_EQ(outside.ExitStatus, 3);
  EXPECT_NE(outside.Err.find("outside every DOS drive"), std::string::npos) << outside.Err;
  EXPECT_FALSE(Exists("HOPWARD.LOG"));
}

TEST_F(RunStartTest, ClosedStandardErrorKeepsTheScreenOutOfTheLog) {
  // Without a terminal the screen is standard error; closed, it must not
  // become the number under which the log is opened.
  ProgramResult run =
      RunProgram({"/bin/sh", "-c", "exec " + bin_ + "/hopward 2>&-"},
                 {.Folder = root_, .Env = {{"DOSDRIVE_C", root_}, {"COMSPEC", bin_ + "/hpwcmd"}}});
  ASSERT_EQ(run.ExitStatus, 0) << run.Out;
  std::string log = ReadFile("HOPWARD.LOG");
  EXPECT_EQ(log.find("Tolvane's Hopwarden"), log.rfind("Tolvane's Hopwarden")) << log;
  for (size_t lf = log.find('\n'); lf != std::string::npos; lf = log.find('\n', lf + 1)) {
    ASSERT_TRUE(lf > 0 && log[lf - 1] == '\r') << log;
  }
}

TEST_F(RunStartTest, StartDirectoryTooDeepToComeBackToIsRefused) {
  std::string deep = "MAILOUT";
  for (int level = 0; level < 10; ++level) deep += "/AAAAAAA" + std::to_string(level);
  std::filesystem::create_directories(Host(deep));
  ProgramResult run = RunProgram(
      {bin_ + "/hopward"},
      {.Folder = Host(deep), .Env = {{"DOSDRIVE_C", root_}, {"COMSPEC", bin_ + "/hpwcmd"}}});
  EXPECT_EQ(run.ExitStatus, 3);
  EXPECT_NE(run.Err.find("longer than the 80 bytes"), std::string::npos) << run.Err;
  EXPECT_FALSE(Exists(deep + "/HOPWARD.LOG"));
  EXPECT_FALSE(Exists("HOPWARD.LOG"));
}

// A DOS folder path of exactly length bytes, with its trailing backslash:
// C:\ and then folders of up to 8 letters.
std::string DosFolderOfLength(size_t length) {
  std::string path = "C:\\";
  char letter = 'A';
  while (path.size() < length) {
    size_t piece = std::min<size_t>(9, length - path.size());
    if (length - path.size() - piece == 1) --piece;
    path += std::string(piece - 1, letter++) + "\\";
  }
  return path;
}

std::string HostFolderOf(const std::string& dos_folder) {
  std::string host = dos_folder.substr(3);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

TEST_F(RunStartTest, DataPathsThatWouldBeCutAreRefused) {
  // From 70 bytes of folder on, HOPWARD.DAT and HOPWARD.LOG no longer fit
  // in 80; from 72 on both are cut to one name, and at 72 that name is
  // "HOPWARD.", which no directory search shows.
  for (size_t length : {72u, 75u, 79u}) {
    const std::string home = DosFolderOfLength(length);
    ASSERT_EQ(home.size(), length);
    SCOPED_TRACE(home);
    std::filesystem::create_directories(Host(HostFolderOf(home)));
    WriteFile(HostFolderOf(home) + "SCHEDULE.BBS", "NET=101\r\nNODE=205\r\n");
    struct Case {
      std::map<std::string, std::string> Env;
      std::string Variable;
    };
    const Case cases[] = {{{{"GTPATH", home}}, "GTPATH"},
                          {{{"HPWDAT", home}, {"HPWLOG", home}}, "HPWDAT"},
                          {{{"HPWLOG", home}}, "HPWLOG"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Variable);
      ProgramResult run = Hopward({}, c.Env);
      EXPECT_EQ(run.ExitStatus, 3) << run.Out << run.Err;
      EXPECT_EQ(run.Out, "");
      EXPECT_NE(run.Err.find("(from " + c.Variable + ") is longer than the 80 bytes"),
                std::string::npos)
          << run.Err;
      EXPECT_NE(run.Err.find(home + "HOPWARD."), std::string::npos) << run.Err;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host(HostFolderOf(home))), {}),
                1);
      EXPECT_FALSE(Exists("HOPWARD.LOG"));
      EXPECT_FALSE(Exists("HOPWARD.DAT"));
    }
  }
  // 69 bytes fit: the run completes with its log and database side by side.
  const std::string home = DosFolderOfLength(69);
  std::filesystem::create_directories(Host(HostFolderOf(home)));
  WriteFile(HostFolderOf(home) + "SCHEDULE.BBS", "NET=101\r\nNODE=205\r\n");
  ProgramResult run = Hopward({}, {{"GTPATH", home}});
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_NE(ReadFile(HostFolderOf(home) + "HOPWARD.LOG").find("Tolvane's Hopwarden"),
            std::string::npos);
  EXPECT_TRUE(Exists(HostFolderOf(home) + "HOPWARD.DAT"));
}

TEST_F(RunStartTest, LogThatIsTheDatabaseIsRefused) {
  // Two folders that fit, but the log is a link to the database: every save
  // would erase the run's log.
  std::filesystem::create_directories(Host("DAT"));
  std::filesystem::create_directories(Host("LOG"));
  WriteFile("DAT/HOPWARD.DAT", "");
  std::filesystem::create_hard_link(Host("DAT/HOPWARD.DAT"), Host("LOG/HOPWARD.LOG"));
  ProgramResult run = Hopward({}, {{"HPWDAT", "C:\\DAT"}, {"HPWLOG", "C:\\LOG"}});
  EXPECT_EQ(run.ExitStatus, 3) << run.Out << run.Err;
  EXPECT_NE(run.Err.find("the log C:\\LOG\\HOPWARD.LOG (from HPWLOG) is the database "
                         "C:\\DAT\\HOPWARD.DAT (from HPWDAT)"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(ReadFile("DAT/HOPWARD.DAT"), "");
}

}  // namespace
}  // namespace hpw::e2e
