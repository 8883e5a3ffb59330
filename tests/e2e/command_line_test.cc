// hopward's command line: the help and version words and unknown options
// answer at once and touch nothing; the helper programs answer the long
// forms too.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>

#include "e2e_support.h"

namespace hpw::e2e {
namespace {

// Every entry of the drive with its bytes and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info;
    // A folder's own modification time changes when a name is added or removed in it, so even a
    // file made and deleted again between two snapshots normally shows. lstat takes the time of a
    // symbolic link itself, not of its target.
    lstat(entry.path().c_str(), &info);
    // The nanoseconds are not padded, so 5 s and 7 ns gives "5.7". That is enough, as the states
    // are only compared for equality and the dot keeps the two numbers apart.
    std::string state =
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    if (entry.is_regular_file()) state.append(":").append(hpw::testing::ReadHostFile(entry.path()));
    // Keyed by path in a sorted map, so the order in which the iterator meets the entries cannot
    // make two snapshots differ.
    entries[entry.path().string()] = state;
  }
  return entries;
}

// Gives each test a bundle waiting to be routed and a log with earlier text, so that a run which
// should have done nothing would have something to change.
class CommandLineTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
    WriteFile("HOPWARD.LOG", "an earlier run\r\n");
  }
};

TEST_F(CommandLineTest, HelpAndVersionTouchNothing) {
  const std::map<std::string, std::string> before = Snapshot(root_);
  // The help word stands behind "Kelvo" to show that it is also found after a plain word.
  for (const char* word : {"--help", "-h", "-?", "/?"}) {
    ProgramResult run = Hopward({"Kelvo", word});
    EXPECT_EQ(run.ExitStatus, 0) << word;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.Out.rfind("Usage: hopward [-q] [-n] [Kelvo]\n", 0), 0u) << word << "\n"
                                                                          << run.Out;
    EXPECT_NE(run.Out.find("--version"), std::string::npos) << word;
    EXPECT_EQ(run.Err, "") << word;
  }
  for (const char* word : {"--version", "-V"}) {
    ProgramResult run = Hopward({word});
    EXPECT_EQ(run.ExitStatus, 0) << word;
    // regex_match must cover the whole output, so a banner or a second line would fail here.
    EXPECT_TRUE(std::regex_match(run.Out, std::regex("hopward [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << run.Out;
    EXPECT_EQ(run.Err, "") << word;
  }
  EXPECT_EQ(Snapshot(root_), before);
}

TEST_F(CommandLineTest, HelpReadsNoEnvironment) {
  // From a folder outside every drive, with no log folder, a run would stop
  // at once; the version needs none of it.
  ProgramResult run = RunProgram(
      {bin_ + "/hopward", "--version"},
      {.Folder = "/",
       .Env = {{"DOSDRIVE_C", Host("MAILOUT")}, {"HPWLOG", "C:\\NOWHERE"}, {"COMSPEC", "x"}}});
  EXPECT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
}

TEST_F(CommandLineTest, UnknownOptionIsAUsageErrorAndTouchesNothing) {
  const std::map<std::string, std::string> before = Snapshot(root_);
  struct Case {
    std::vector<std::string> Args;
    std::string Named;
  };
  // Args is what hopward is given, Named is the option as the error message must print it. They
  // differ where a control character is escaped: the single byte 0x1B comes out as the four
  // characters \x1B.
  const Case cases[] = {
      {{"--kelvo"}, "--kelvo"},
      {{"Kelvo", "-x"}, "-x"},
      {{"-"}, "-"},
      {{"--"}, "--"},
      {{"-help"}, "-help"},
      {{"--bad\x1b[2J"}, "--bad\\x1B[2J"},  // shown, never sent
      {{"--bogus", "--help"}, "--bogus"},   // the first option decides
  };
  for (const Case& c : cases) {
    ProgramResult run = Hopward(c.Args);
    // 64 is EX_USAGE of sysexits.h.
    EXPECT_EQ(run.ExitStatus, 64) << c.Named;
    EXPECT_EQ(run.Out, "") << c.Named;
    EXPECT_EQ(run.Err, "hopward: unknown option '" + c.Named + "'; see 'hopward --help'\n");
  }
  EXPECT_EQ(Snapshot(root_), before);
}

TEST_F(CommandLineTest, OtherWordsAreIgnoredAndKelvoKeepsItsMeaning) {
  ProgramResult ignored = Hopward({"kelvo", "extra"});
  ASSERT_EQ(ignored.ExitStatus, 0) << ignored.Err;
  EXPECT_NE(ignored.Out.find("B0AAA300.101 1 members, 1 extracted"), std::string::npos)
      << ignored.Out;

  // The run above has already handled the first bundle, so a new one gives this run something to
  // unpack.
  MakeZip("MAILOUT/B0BBB300.101", {{"MSG00002.TXT", Message("Ann", "Bert", "")}});
  ProgramResult kelvo = Hopward({"Kelvo"});
  ASSERT_EQ(kelvo.ExitStatus, 0) << kelvo.Err;
  // The listing itself is copied into the report, banner lines and all.
  EXPECT_NE(kelvo.Out.find("PKUNZIP  hopward zip extractor"), std::string::npos) << kelvo.Out;
}

TEST_F(CommandLineTest, HelperProgramsAnswerTheLongForms) {
  for (const char* program : {"hpwcmd", "pkunzip", "pkzip", "pkxarc", "pkarc"}) {
    ProgramResult version = RunProgram({bin_ + "/" + program, "--version"}, {.Folder = "/"});
    EXPECT_EQ(version.ExitStatus, 0) << program;
    EXPECT_TRUE(std::regex_match(version.Out,
                                 std::regex(std::string(program) + " [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.Out;
    ProgramResult help = RunProgram({bin_ + "/" + program, "--help"}, {.Folder = "/"});
    EXPECT_EQ(help.ExitStatus, 0) << program;
    EXPECT_EQ(help.Out.rfind(std::string("Usage: ") + program + " ", 0), 0u) << help.Out;
  }
  ProgramResult dos_help = RunProgram({bin_ + "/hpwcmd", "/?"}, {.Folder = "/"});
  EXPECT_EQ(dos_help.ExitStatus, 0);
  EXPECT_EQ(dos_help.Out.rfind("Usage: hpwcmd /c ", 0), 0u) << dos_help.Out;
  // The same versions everywhere.
  EXPECT_EQ(RunProgram({bin_ + "/hopward", "-V"}, {.Folder = "/"}).Out.substr(8),
            RunProgram({bin_ + "/pkarc", "--version"}, {.Folder = "/"}).Out.substr(6));
}

}  // namespace
}  // namespace hpw::e2e
