/*
 * Runs hpwcmd as a child process with DOS-style command tails and judges it by its exit status,
 * its output and the files left on a temporary drive. One fixture gives hpwcmd a folder of its own
 * and puts another in front of PATH, so scripts planted in either show what was started. A second
 * fixture sends the same words to the archivers inside hpwcmd and to the stand-alone programs,
 * then compares the collected outcomes. Tails name files in DOS style, while the checks use the
 * host spelling.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_drive.h"

namespace hpw::testing {
namespace {

// Each test gets folders for programs: one beside a copy of hpwcmd, one put
// in front of PATH.
class HpwcmdTest : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    own_folder_ = root_ + "/.own";
    path_folder_ = root_ + "/.path";
    MakeFolder(".own");
    MakeFolder(".path");
    ASSERT_EQ(
        RunShell("cp '" + ProgramPath("hpwcmd") + "' '" + own_folder_ + "/hpwcmd'").ExitStatus, 0);
    const char* path = std::getenv("PATH");
    // Kept as a string, since the setenv below may invalidate the pointer getenv gave. An unset
    // PATH is remembered as empty.
    saved_path_ = path != nullptr ? path : "";
    // The test folder comes first, so a script there wins over an installed program of the same
    // name.
    setenv("PATH", (path_folder_ + ":" + saved_path_).c_str(), 1);
  }
  // PATH belongs to the whole test process, so it is put back; the next SetUp would otherwise
  // stack its folder on this one.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    TempDriveTest::TearDown();
  }

  // The tail comes as one argument, the way the mail system passes it.
  ProgramResult Cmd(const std::string& tail) { return RunProgram({own_folder_ + "/hpwcmd", tail}); }

  std::string own_folder_, path_folder_, saved_path_;
};

struct RedirectCase {
  const char* Tail;
  const char* Before;    // TXT before the command; nullptr: none
  const char* Expected;  // TXT afterwards
};

TEST_F(HpwcmdTest, RedirectsStandardOutputToUpperCaseFile) {
  // A single > starts the file over, so "old contents" gives way to "hello"; >> appends, or
  // creates the file where there is none. Runs of blanks between words shrink to one.
  const RedirectCase cases[] = {
      {"/c echo hello >txt", nullptr, "hello\n"},
      {"/c echo hello > txt", "old contents\n", "hello\n"},
      {"/C echo hello>txt", nullptr, "hello\n"},
      {"/c echo hello >>txt", "old\n", "old\nhello\n"},
      {"/c echo hello >> txt", nullptr, "hello\n"},
      {"/c >txt echo hello", nullptr, "hello\n"},
      {"/c echo  two   words >txt", nullptr, "two words\n"},
  };
  for (const RedirectCase& c : cases) {
    unlink(Host("TXT").c_str());
    if (c.Before != nullptr) WriteFile("TXT", c.Before);
    ProgramResult run = Cmd(c.Tail);
    EXPECT_EQ(run.ExitStatus, 0) << c.Tail << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << c.Tail;
    EXPECT_EQ(ReadFile("TXT"), c.Expected) << c.Tail;
    // The host file system tells TXT from txt, so a file made under the typed spelling would show
    // up here.
    EXPECT_FALSE(Exists("txt")) << c.Tail;
  }
}

TEST_F(HpwcmdTest, TailInSeveralArgumentsIsJoined) {
  MakeFolder("sub");
  ProgramResult run = RunProgram({own_folder_ + "/hpwcmd", "/c", "echo", "a", ">", "sub\\out"});
  EXPECT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_EQ(ReadFile("sub/OUT"), "a\n");
}

TEST_F(HpwcmdTest, RedirectionToMissingFolderFailsWithoutRunning) {
  // The script's one effect is the file RAN, so its absence shows that a failed redirection stops
  // the command before it starts.
  WriteScript(path_folder_ + "/mark", "touch " + root_ + "/RAN");
  ProgramResult run = Cmd("/c mark >NOWHERE\\TXT");
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_FALSE(run.Err.empty());
  EXPECT_FALSE(Exists("RAN"));
}

TEST_F(HpwcmdTest, NulDiscardsOutputInAnyCase) {
  for (const char* tail : {"/c echo hello >nul", "/c echo hello >NUL", "/c echo hello > Nul"}) {
    ProgramResult run = Cmd(tail);
    EXPECT_EQ(run.ExitStatus, 0) << tail;
    EXPECT_EQ(run.Out, "") << tail;
  }
  EXPECT_FALSE(Exists("NUL"));
  EXPECT_FALSE(Exists("nul"));
  ProgramResult shown = Cmd("/c echo hello");
  EXPECT_EQ(shown.Out, "hello\n");
}

TEST_F(HpwcmdTest, EraseDeletesWhatWildcardsNameAndNothingElse) {
  WriteFile("A.TXT", "a");
  WriteFile("b.txt", "b");
  WriteFile("C.DAT", "c");
  WriteFile("X/D.TXT", "d");
  WriteFile("X/E.DAT", "e");
  EXPECT_EQ(Cmd("/c erase *.TXT").ExitStatus, 0);
  EXPECT_EQ(Cmd("/c DEL x\\*.txt").ExitStatus, 0);
  EXPECT_FALSE(Exists("A.TXT"));
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_FALSE(Exists("X/D.TXT"));
  EXPECT_TRUE(Exists("C.DAT"));
  EXPECT_TRUE(Exists("X/E.DAT"));
  EXPECT_TRUE(Exists("X"));
  EXPECT_EQ(Cmd("/c Erase c.dat").ExitStatus, 0);
  EXPECT_FALSE(Exists("C.DAT"));
}

TEST_F(HpwcmdTest, EraseOfNothingSaysFileNotFound) {
  WriteFile("A.TXT", "a");
  ProgramResult run = Cmd("/c erase *.XYZ");
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_NE(run.Out.find("File not found"), std::string::npos) << run.Out;
  EXPECT_TRUE(Exists("A.TXT"));
  ProgramResult quiet = Cmd("/c erase *.XYZ >nul");
  EXPECT_EQ(quiet.Out, "");
}

TEST_F(HpwcmdTest, EraseLeavesReadOnlyFileAndSaysAccessDenied) {
  WriteFile("R.TXT", "keep");
  WriteFile("W.TXT", "go");
  // On the host, deleting a file depends on the rights to its folder, so mode 0444 alone would not
  // stop it; erase itself has to refuse.
  chmod(Host("R.TXT").c_str(), 0444);
  ProgramResult run = Cmd("/c erase *.TXT");
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_NE(run.Out.find("Access denied"), std::string::npos) << run.Out;
  EXPECT_EQ(ReadFile("R.TXT"), "keep");
  // One refused file does not end the sweep: the other match is still deleted, although the exit
  // status reports failure.
  EXPECT_FALSE(Exists("W.TXT"));
}

TEST_F(HpwcmdTest, ProgramsAreFoundInLowerCaseInOwnFolderBeforePath) {
  WriteScript(own_folder_ + "/hello", "echo own \"$@\"");
  WriteScript(path_folder_ + "/hello", "echo path");
  WriteScript(path_folder_ + "/onlypath", "for a in \"$@\"; do echo \"[$a]\"; done");
  EXPECT_EQ(Cmd("/c HELLO x").Out, "own x\n");
  EXPECT_EQ(Cmd("/c OnlyPath ..\\B0X.001  M*.* Q? >txt").Out, "");
  // Backslashes and wildcards reach the program as typed, and the two blanks before M*.* do not
  // make an empty argument.
  EXPECT_EQ(ReadFile("TXT"), "[..\\B0X.001]\n[M*.*]\n[Q?]\n");
}

TEST_F(HpwcmdTest, ExitStatusIsTheProgramsOwn) {
  WriteScript(path_folder_ + "/seven", "exit 7");
  WriteScript(path_folder_ + "/fine", "exit 0");
  EXPECT_EQ(Cmd("/c seven").ExitStatus, 7);
  EXPECT_EQ(Cmd("/c fine").ExitStatus, 0);
}

TEST_F(HpwcmdTest, UnknownCommandFailsAndCreatesNoOutputFile) {
  // 127 is the status shells give for a command not found. The lookup has to fail before the
  // redirection leaves an empty TXT behind.
  ProgramResult run = Cmd("/c nosuchprogram ..\\B0X.001 >txt");
  EXPECT_EQ(run.ExitStatus, 127);
  EXPECT_NE(run.Err.find("nosuchprogram"), std::string::npos) << run.Err;
  EXPECT_FALSE(Exists("TXT"));
  // A name with a path of its own is not looked up anywhere.
  WriteScript(root_ + "/here", "echo ran");
  EXPECT_EQ(Cmd("/c .\\here").ExitStatus, 127);
  EXPECT_EQ(Cmd("/c ./here").ExitStatus, 127);
}

TEST_F(HpwcmdTest, ProgramReplacesTheInterpreterProcess) {
  // The shell's PPID is the process that started it. Had hpwcmd forked, that would be hpwcmd's id
  // and not this test's own.
  WriteScript(path_folder_ + "/parent", "echo $PPID");
  ProgramResult run = Cmd("/c parent");
  EXPECT_EQ(run.Out, std::to_string(getpid()) + "\n");
}

// The archivers run inside the interpreter, whatever lies beside it or on
// PATH under their names; another name is still started.
TEST_F(HpwcmdTest, ArchiversRunBuiltInAndOtherProgramsStart) {
  for (const char* name : {"pkunzip", "pkzip", "pkxarc", "pkarc"}) {
    WriteScript(own_folder_ + "/" + name, "echo started");
    WriteScript(path_folder_ + "/" + name, "echo started");
    ProgramResult run = Cmd(std::string("/c ") + name + " --version >txt");
    EXPECT_EQ(run.ExitStatus, 0) << name << run.Err;
    // rfind with position 0 can match at the very start alone, so this tests for a prefix such as
    // "pkzip ".
    EXPECT_EQ(ReadFile("TXT").rfind(std::string(name) + " ", 0), 0u) << name << ReadFile("TXT");
  }
  // The name must match whole: pkzip2 merely begins like a built-in archiver and is looked up on
  // PATH.
  WriteScript(path_folder_ + "/pkzip2", "echo started");
  EXPECT_EQ(Cmd("/c PKZIP2").Out, "started\n");
}

// What the mail system runs, one bundle packed and extracted again, once
// by the interpreter's built-in archivers and once by the stand-alone
// programs, each in its own copy of the folders: the same listings, the
// same exit statuses, the same bundles and files.
class BuiltInArchiverTest : public TempDriveTest {
 protected:
  // What one copy went through. Statuses and Listings grow together, one entry for each Run in
  // call order, so index 1 is the extraction that follows the packing.
  struct Outcome {
    std::vector<int> Statuses;
    std::vector<std::string> Listings;
    std::map<std::string, std::string> Files;  // path under the copy: bytes (and time)
  };
  // Text and times depend on the message number alone, so two copies hold identical files of 40,
  // 80 and 120 lines.
  void MakeMail(const std::string& copy) {
    MakeFolder(copy);
    MakeFolder(copy + "/MAILOUT");
    MakeFolder(copy + "/MAILOUT/X");
    for (int i = 1; i <= 3; ++i) {
      std::string text;
      for (int line = 0; line < 40 * i; ++line)
        text += "Message " + std::to_string(i) + " line " + std::to_string(line) + "\r\n";
      const std::string path = Host(copy + "/MAILOUT/X/M" + std::to_string(i) + ".TXT");
      WriteHostFile(path, text);
      utimbuf times{1700000000, 1700000000};
      utime(path.c_str(), &times);
    }
  }
  // Runs "WORDS >TXT" in the folder, through hpwcmd or the program itself.
  void Run(const std::string& folder, const std::vector<std::string>& words, bool built_in,
           Outcome* outcome) {
    ProgramResult run;
    if (built_in) {
      std::string tail = "/c";
      for (const std::string& word : words) tail += " " + word;
      run = RunProgram({ProgramPath("hpwcmd"), tail + " >txt"}, {.Folder = Host(folder)});
    } else {
      std::vector<std::string> argv = {ProgramPath(words[0])};
      argv.insert(argv.end(), words.begin() + 1, words.end());
      run = RunProgram(argv, {.Folder = Host(folder)});
      // The stand-alone program's captured output is put where the redirection would have left it,
      // so both ways are read back alike below.
      WriteHostFile(Host(folder + "/TXT"), run.Out);
    }
    outcome->Statuses.push_back(run.ExitStatus);
    outcome->Listings.push_back(ReadFile(folder + "/TXT"));
    // TXT must not stay, or it would count among the files compared at the end.
    std::filesystem::remove(Host(folder + "/TXT"));
  }
  // Four runs in a fixed order: move the messages into the bundle, extract them again in X, list
  // one member, then pack M1.TXT into the existing bundle. The last run has no -m, so M1.TXT stays
  // on disk.
  Outcome PackAndExtract(const std::string& copy, const char* packer, const char* extractor,
                         const char* bundle, bool built_in) {
    MakeMail(copy);
    Outcome outcome;
    const std::string mailout = copy + "/MAILOUT";
    Run(mailout, {packer, "-m", bundle, "X\\*.*"}, built_in, &outcome);
    Run(mailout + "/X", {extractor, std::string("..\\") + bundle}, built_in, &outcome);
    Run(mailout + "/X", {extractor, "-v", std::string("..\\") + bundle, "M2.TXT"}, built_in,
        &outcome);
    Run(mailout, {packer, bundle, "X\\M1.TXT"}, built_in, &outcome);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Host(copy))) {
      if (!entry.is_regular_file()) continue;
      struct stat info {};
      stat(entry.path().c_str(), &info);
      // The bundle's own time is when it was written; the members keep theirs.
      const bool is_bundle = entry.path().filename() == bundle;
      // Cutting off the copy's own path lets the S and B copies share keys. A message is kept as
      // "/MAILOUT/X/M1.TXT" with its text and "@1700000000" after it.
      outcome.Files[entry.path().string().substr(Host(copy).size())] =
          ReadHostFile(entry.path().string()) +
          (is_bundle ? std::string() : "@" + std::to_string(info.st_mtime));
    }
    return outcome;
  }
};

TEST_F(BuiltInArchiverTest, ListsAndWritesWhatTheStandAloneProgramsDo) {
  const char* kinds[][3] = {{"pkzip", "pkunzip", "B0ABC.001"}, {"pkarc", "pkxarc", "B0ABC.002"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind[0]);
    const Outcome started =
        PackAndExtract(std::string("S") + kind[0], kind[0], kind[1], kind[2], false);
    const Outcome built_in =
        PackAndExtract(std::string("B") + kind[0], kind[0], kind[1], kind[2], true);
    // Checked against fixed values first, so the comparisons below cannot pass by both ways
    // failing alike.
    EXPECT_EQ(started.Statuses, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(built_in.Statuses, started.Statuses);
    EXPECT_EQ(built_in.Listings, started.Listings);
    EXPECT_EQ(built_in.Files, started.Files);
    EXPECT_EQ(started.Files.size(), 4u);  // the bundle and the three extracted messages
    EXPECT_NE(started.Listings[1].find("M3.TXT"), std::string::npos) << started.Listings[1];
  }
}

std::vector<std::string> FolderEntries(const std::string& host_folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(host_folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted for comparison; by bytes, upper case
  // comes before lower, which puts m1.txt last.
  std::sort(names.begin(), names.end());
  return names;
}

// The built-in archivers run within the interpreter's start of the DOS
// platform: what it learnt of the work folder while it opened the listing
// there serves the extraction, which writes into a file of another case
// just as the stand-alone program does.
TEST_F(BuiltInArchiverTest, ExtractionWritesTheSpellingsTheStandAloneProgramWrites) {
  const char* kinds[][2] = {{"pkzip", "pkunzip"}, {"pkarc", "pkxarc"}};
  for (const auto& kind : kinds) {
    for (const bool built_in : {false, true}) {
      SCOPED_TRACE(std::string(kind[1]) + (built_in ? ", built in" : ", stand-alone"));
      const std::string copy = std::string(built_in ? "B" : "S") + kind[1];
      MakeMail(copy);
      Outcome outcome;
      Run(copy + "/MAILOUT", {kind[0], "-m", "B0ABC.001", "X\\*.*"}, false, &outcome);
      // After -m the folder holds no messages. This file answers to the DOS name M1.TXT, so
      // extraction must fill it and keep its spelling instead of adding M1.TXT beside it.
      WriteHostFile(Host(copy + "/MAILOUT/X/m1.txt"), "old one");
      WriteHostFile(Host(copy + "/MAILOUT/X/Other.txt"), "other");
      Run(copy + "/MAILOUT/X", {kind[1], "..\\B0ABC.001"}, built_in, &outcome);
      EXPECT_EQ(outcome.Statuses, (std::vector<int>{0, 0}));
      EXPECT_EQ(FolderEntries(Host(copy + "/MAILOUT/X")),
                (std::vector<std::string>{"M2.TXT", "M3.TXT", "Other.txt", "m1.txt"}));
      EXPECT_EQ(ReadFile(copy + "/MAILOUT/X/m1.txt").rfind("Message 1 line 0\r\n", 0), 0u);
      EXPECT_NE(outcome.Listings[1].find("M1.TXT"), std::string::npos) << outcome.Listings[1];
    }
  }
}

TEST_F(HpwcmdTest, WithoutSlashCNothingRuns) {
  WriteScript(path_folder_ + "/mark", "touch " + root_ + "/RAN");
  EXPECT_NE(Cmd("mark").ExitStatus, 0);
  EXPECT_NE(Cmd("/k mark").ExitStatus, 0);
  // A redirection with no file name is an error, so mark must not run; a bare /c below has nothing
  // to do and succeeds.
  EXPECT_NE(Cmd("/c mark >").ExitStatus, 0);
  EXPECT_FALSE(Exists("RAN"));
  EXPECT_EQ(Cmd("/c").ExitStatus, 0);
}

}  // namespace
}  // namespace hpw::testing
