// Every stop says on standard error what failed, on which DOS path and host
// path, and for the usual set-up mistakes what to do; the "Runtime error"
// line stays the last line of standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "e2e_support.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;

// Runs hopward as a separate process on a drive where one thing is usually wrong, then compares
// its exit status, standard error and standard output with the expected report. The tests go from
// set-up mistakes, through faults met while a bundle is handled, to the search for hpwcmd beside
// the program. That search depends on the folder the program lies in, so its tests start a copy
// made by CopyPrograms, while the others go through Hopward. Expected text is often a pattern, in
// which the backslashes and parentheses of the report must be escaped.
class FailureReportTest : public E2eTest {
 protected:
  // A copy of hopward alone (and, when asked, hpwcmd beside it) in a
  // folder of its own, so that the programs' own folder can be chosen.
  std::string CopyPrograms(const std::string& folder, bool with_interpreter) {
    fs::create_directories(folder);
    // copy_file carries the permission bits over with the contents, so the copy can be started as
    // a program.
    fs::copy_file(bin_ + "/hopward", folder + "/hopward", fs::copy_options::overwrite_existing);
    if (with_interpreter)
      fs::copy_file(bin_ + "/hpwcmd", folder + "/hpwcmd", fs::copy_options::overwrite_existing);
    return folder + "/hopward";
  }
};

// Words has to match the whole of standard error. A dot does not match a newline in the default
// std::regex grammar, so each .*\n stands for the rest of one line and an extra line fails the
// case.
struct SetupCase {
  const char* Mistake;
  std::map<std::string, std::string> Env;
  int Status;
  std::string Words;  // the lines on standard error, as a pattern
};

TEST_F(FailureReportTest, EachSetUpMistakeIsNamedWithWhatToDo) {
  // 5 bytes for /tmp/, 90 for the folder and 7 for /hpwcmd make the 102 bytes the report must
  // state. The test never creates this path, so the length has to be reported ahead of the missing
  // program.
  const std::string long_comspec = "/tmp/" + std::string(90, 'c') + "/hpwcmd";
  const std::string r = root_;
  const SetupCase cases[] = {
      {"COMSPEC not absolute",
       {{"COMSPEC", "hpwcmd"}},
       2,
       "hopward: cannot use the command interpreter \\(hpwcmd\\): COMSPEC is not an absolute host "
       "path\n"
       "hopward: set COMSPEC to the absolute host path of hpwcmd, .*\n"},
      {"COMSPEC names no program",
       {{"COMSPEC", r + "/NOSUCH"}},
       2,
       "hopward: cannot use the command interpreter \\(" + r +
           "/NOSUCH\\): COMSPEC names no program\n"
           "hopward: set COMSPEC .*\n"},
      {"COMSPEC a folder",
       {{"COMSPEC", r + "/MAILOUT"}},
       2,
       "hopward: cannot use the command interpreter \\(" + r +
           "/MAILOUT\\): COMSPEC names no program\n.*\n"},
      {"COMSPEC too long",
       {{"COMSPEC", long_comspec}},
       3,
       "hopward: cannot use the command interpreter \\(" + long_comspec +
           "\\): COMSPEC is 102 bytes long, more than the 80 bytes COMSPEC holds\n"
           "hopward: make a short link to hpwcmd .*\n"},
      {"GTPATH names no folder",
       {{"GTPATH", "C:\\NOWHERE"}},
       3,
       "hopward: cannot find the home folder that GTPATH names, C:\\\\NOWHERE \\(" + r +
           "/NOWHERE\\): path not found\nhopward: set GTPATH to the DOS path of the mail system's "
           "home folder.*\n"},
      {"GTPATH a host path",
       {{"GTPATH", r + "/GT"}},
       3,
       "hopward: cannot find the home folder that GTPATH names, .*: path not found\n"
       "hopward: GTPATH takes a DOS path, not a host path: .*\n"},
  };
  // Makes the host path in the last case a folder that really exists, so that it is refused for
  // being a host path and not for being absent.
  fs::create_directory(Host("GT"));
  // All cases share one drive, so each relies on the stops before it having left nothing behind.
  for (const SetupCase& c : cases) {
    ProgramResult run = Hopward({}, c.Env);
    EXPECT_EQ(run.ExitStatus, c.Status) << c.Mistake;
    EXPECT_TRUE(std::regex_match(run.Err, std::regex(c.Words))) << c.Mistake << "\n" << run.Err;
    // Stopped at start-up: nothing written, not even the log.
    EXPECT_TRUE(std::regex_match(
        run.Out, std::regex("Runtime error 00[23] at run/[a-z_]+\\.cc:[0-9]+\\.\n")))
        << c.Mistake << "\n"
        << run.Out;
    EXPECT_FALSE(Exists("HOPWARD.LOG")) << c.Mistake;
  }
}

TEST_F(FailureReportTest, MissingScheduleAndOutboundNameTheirPaths) {
  // GTPATH is not set in this first half, so the schedule is expected in the root of the drive.
  std::filesystem::remove(Host("SCHEDULE.BBS"));
  ProgramResult no_schedule = Hopward();
  EXPECT_EQ(no_schedule.ExitStatus, 2);
  EXPECT_TRUE(std::regex_match(
      no_schedule.Err,
      std::regex("hopward: cannot open C:\\\\SCHEDULE.BBS \\(" + root_ +
                 "/SCHEDULE.BBS\\): file not found\n"
                 "hopward: GTPATH is not set, so SCHEDULE.BBS is looked for in the root .*\n")))
      << no_schedule.Err;

  // With a schedule in GT the second run gets past the check that stopped the first, and can fail
  // on the outbound folder instead.
  WriteFile("GT/SCHEDULE.BBS", "NET=1\r\nNODE=2\r\n");
  // filesystem::remove deletes a folder only while it is empty and throws otherwise, so no bundle
  // may be put into MAILOUT before this.
  std::filesystem::remove(Host("MAILOUT"));
  ProgramResult no_mailout = Hopward({}, {{"GTPATH", "C:\\GT"}});
  EXPECT_EQ(no_mailout.ExitStatus, 3);
  EXPECT_TRUE(std::regex_match(
      no_mailout.Err,
      std::regex("hopward: cannot change to the folder C:\\\\mailout \\(" + root_ +
                 "/MAILOUT\\): path not found\n"
                 "hopward: the outbound folder is \\\\MAILOUT in the root of the current "
                 "drive; .*\n")))
      << no_mailout.Err;
  // Found before the report begins: the Runtime error line is all there is,
  // and no log was made.
  EXPECT_TRUE(std::regex_match(no_mailout.Out,
                               std::regex("Runtime error 003 at run/setup_checks.cc:[0-9]+\\.\n")))
      << no_mailout.Out;
  // Looked for in GT, the home folder this run was given, not in the root.
  EXPECT_FALSE(Exists("GT/HOPWARD.LOG"));
}

TEST_F(FailureReportTest, ScheduleWithoutAddressLinesStopsBeforeAnyWork) {
  const std::string advice =
      "hopward: write the system's own address into it as two lines such as NET=101 and "
      "NODE=205, each a number from 1 to 999\n";
  const std::string where =
      "hopward: cannot take the own address from C:\\SCHEDULE.BBS (" + root_ + "/SCHEDULE.BBS): ";
  WriteFile("SCHEDULE.BBS", "; no address here\r\n");
  ProgramResult none = Hopward();
  EXPECT_EQ(none.ExitStatus, 78) << none.Err;
  EXPECT_EQ(none.Err, where + "there is no NET= and no NODE= line\n" + advice);
  WriteFile("SCHEDULE.BBS", "NET=101\r\n");
  EXPECT_EQ(Hopward().Err, where + "there is no NODE= line\n" + advice);
  // Checked before the complete schedule is written, because the run that accepts it may create
  // these files.
  EXPECT_FALSE(Exists("HOPWARD.LOG"));
  EXPECT_FALSE(Exists("HOPWARD.DAT"));
  // The same drive with both lines present must run without complaint, which shows that the two
  // refusals came from the missing lines alone.
  WriteFile("SCHEDULE.BBS", "NET=101\r\nNODE=205\r\n");
  EXPECT_EQ(Hopward().Err, "");
}

TEST_F(FailureReportTest, StopInTheWalkNamesTheFileOnBothSides) {
  // A file named x stands where the work folder is made.
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  // The file has the lower-case name, and the report must show that spelling on the host side too.
  WriteFile("MAILOUT/x", "in the way");
  ProgramResult run = Hopward();
  EXPECT_EQ(run.ExitStatus, 5);
  EXPECT_EQ(run.Err, "hopward: cannot make the folder C:\\MAILOUT\\x (" + root_ +
                         "/MAILOUT/x): access denied\n");
  // The bundle's unfinished report line is ended before the Runtime error line.
  EXPECT_TRUE(std::regex_search(
      run.Out, std::regex("\nB0AAA300.101\nRuntime error 005 at walk/[a-z_]+\\.cc:[0-9]+\\.\n$")))
      << run.Out;
}

TEST_F(FailureReportTest, InterpreterThatRunsNoExtractorIsNamed) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  // /bin/true is an absolute path to a real program, so it passes the COMSPEC checks. It succeeds
  // without unpacking anything, and the mistake shows only when the listing is opened.
  ProgramResult run = Hopward({}, {{"COMSPEC", "/bin/true"}});
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_TRUE(std::regex_match(
      run.Err, std::regex("hopward: cannot open C:\\\\MAILOUT\\\\X\\\\txt \\(" + root_ +
                          "/MAILOUT/X/TXT\\): file not found\n"
                          "hopward: the extractor wrote no listing: the command interpreter "
                          "\\(/bin/true\\) must be hpwcmd, .*\n")))
      << run.Err;
}

TEST_F(FailureReportTest, NoInterpreterBesideHopward) {
  const std::string alone = CopyPrograms(Host("ALONE"), false);
  // COMSPEC is given as an empty string, which must be reported just as if it were not set.
  ProgramResult run = RunProgram(
      {alone},
      {.Folder = root_, .Env = {{"DOSDRIVE_C", root_}, {"COMSPEC", ""}, {"NO_COLOR", "1"}}});
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_NE(run.Err.find(
                "hopward: cannot use the command interpreter: no COMSPEC is set and no hpwcmd is "
                "installed beside hopward (looked for " +
                root_ + "/libexec/hopward/hpwcmd or " + root_ + "/ALONE/hpwcmd)\n"),
            std::string::npos)
      << run.Err;
  EXPECT_FALSE(Exists("HOPWARD.LOG"));
}

TEST_F(FailureReportTest, InterpreterBesideHopwardOnTooLongAPath) {
  // Each round adds 7 bytes until root and folder together reach 80. With a root of 20 bytes, D
  // makes 21 and nine rounds make 84.
  std::string deep = "D";
  while (root_.size() + deep.size() < 80) deep += "/DEEPER";
  const std::string program = CopyPrograms(Host(deep), true);
  ProgramResult run =
      RunProgram({program}, {.Folder = root_, .Env = {{"DOSDRIVE_C", root_}, {"NO_COLOR", "1"}}});
  EXPECT_EQ(run.ExitStatus, 3);
  // The 8 bytes added are the slash after the root and the 7 of /hpwcmd, so 84 becomes 92. The sum
  // is at least 88, above the limit whatever the length of the root.
  EXPECT_NE(run.Err.find("the hpwcmd found beside hopward is " +
                         std::to_string(root_.size() + deep.size() + 8) +
                         " bytes long, more than the 80 bytes COMSPEC holds"),
            std::string::npos)
      << run.Err;
}

TEST_F(FailureReportTest, InterpreterBesideHopwardServesWhenComspecIsUnset) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  const std::string program = CopyPrograms(Host("B"), true);
  // The bundle is a zip that must be unpacked and packed again, so both tools go beside the copied
  // hpwcmd. Without overwrite_existing, copy_file throws if a tool is already there.
  for (const char* tool : {"pkunzip", "pkzip"})
    fs::copy_file(bin_ + "/" + tool, Host(std::string("B/") + tool));
  std::map<std::string, std::string> env = HopwardEnvironment(root_, "");
  env.erase("COMSPEC");
  // Erasing the entry only takes COMSPEC out of the map; env -u also removes any value the process
  // would otherwise inherit.
  ProgramResult run =
      RunProgram({"/usr/bin/env", "-u", "COMSPEC", program}, {.Folder = root_, .Env = env});
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("MSG00001.TXT Ann -> Bert - starting Route"), std::string::npos)
      << run.Out;
  // Reading the route out of the bundle proves that the interpreter really ran the archiver, which
  // the screen line alone would not.
  EXPECT_NE(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT").find("Route: */* 101/205"),
            std::string::npos);
}

}  // namespace
}  // namespace hpw::e2e
