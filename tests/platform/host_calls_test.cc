// What a DOS operation asks of the host: a name that exists is looked at
// once, through its folder, and the folder itself only when the name is
// missing; the answers are those of a look at every folder on the way.
// And the screen: a line goes out whole at its end, a failing screen is
// found at that write, and a program started meanwhile writes after the
// line begun.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "support/counting_file_ops.h"
#include "support/screen_capture.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

class HostCallsTest : public testing::TempDriveTest {
 protected:
  void SetUp() override {
    testing::TempDriveTest::SetUp();
    testing::StartCountingCalls();
  }
  void TearDown() override {
    testing::StopCountingCalls();
    testing::TempDriveTest::TearDown();
  }
  static void Forget() { testing::ResetCallCounts(); }
};

TEST_F(HostCallsTest, ANameIsLookedAtOnceAndItsFolderOnlyWhenTheNameIsMissing) {
  MakeFolder("SUB");
  WriteFile("SUB/MSG.TXT", "x");
  WriteFile("lower.txt", "x");
  WriteFile("PLAIN", "x");
  ASSERT_EQ(ResolveDosPath("NONE.TXT").Error, 0);  // the root's index, read once
  struct Case {
    const char* DosPath;
    int Error;
    bool Exists;
    int LinkStats;
    int Stats;
  };
  const Case cases[] = {
      {"SUB\\MSG.TXT", kDosOk, true, 2, 0},
      {"\\SUB\\MSG.TXT", kDosOk, true, 2, 0},
      {"sub\\msg.txt", kDosOk, true, 4, 0},  // as written, then in upper case
      {"NEW.TXT", kDosOk, false, 1, 1},
      {"LOWER.TXT", kDosOk, true, 1, 1},  // found in the folder's index
      {"NODIR\\F.TXT", kDosPathNotFound, false, 1, 1},
      {"PLAIN\\F.TXT", kDosPathNotFound, false, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.DosPath);
    Forget();
    const ResolvedPath path = ResolveDosPath(c.DosPath);
    EXPECT_EQ(path.Error, c.Error);
    EXPECT_EQ(path.Exists, c.Exists);
    EXPECT_EQ(testing::CallsSoFar()[kOpLinkStat], c.LinkStats);
    EXPECT_EQ(testing::CallsSoFar()[kOpStat], c.Stats);
    EXPECT_EQ(testing::CallsSoFar()[kOpReadFolder], 0);
  }
}

// A name whose every spelling is looked at directly (no letter, or one
// in lower case) is known to be missing without a read of its folder;
// any other missing name needs the folder's index.
TEST_F(HostCallsTest, AMissingNameIsToldWithoutAReadOnlyWhenEverySpellingWasLookedAt) {
  struct Case {
    const char* DosPath;
    const char* HostEntry;  // made in a fresh SUB, or nullptr
    bool Exists;
    int FolderReads;
  };
  const Case cases[] = {
      {"SUB\\x", nullptr, false, 0},   {"SUB\\X", nullptr, false, 1},
      {"SUB\\x", "X", true, 0},        {"SUB\\x", "x", true, 0},
      {"SUB\\1.2", nullptr, false, 0}, {"SUB\\x.1", nullptr, false, 0},
      {"SUB\\xy", nullptr, false, 1},  {"SUB\\xy", "Xy", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.DosPath) + " " + (c.HostEntry ? c.HostEntry : "-"));
    std::filesystem::remove_all(Host("SUB"));
    MakeFolder("SUB");
    if (c.HostEntry != nullptr) WriteFile(std::string("SUB/") + c.HostEntry, "x");
    InstallFileOps(nullptr);  // no index kept from the case before
    testing::StartCountingCalls();
    const ResolvedPath path = ResolveDosPath(c.DosPath);
    EXPECT_EQ(path.Error, kDosOk);
    EXPECT_EQ(path.Exists, c.Exists);
    EXPECT_EQ(testing::CallsSoFar()[kOpReadFolder], c.FolderReads);
  }
}

// DOS's rename: never over an existing entry, and a missing source is
// file not found whatever the target.
TEST_F(HostCallsTest, DosRenameAnswersAsDosDoes) {
  struct Case {
    bool From;
    bool To;
    int Error;
  };
  const Case cases[] = {{true, false, kDosOk},
                        {true, true, kDosAccessDenied},
                        {false, true, kDosFileNotFound},
                        {false, false, kDosFileNotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.From) + std::to_string(c.To));
    unlink(Host("FROM").c_str());
    unlink(Host("TO").c_str());
    if (c.From) WriteFile("FROM", "from");
    if (c.To) WriteFile("TO", "to");
    EXPECT_EQ(ActiveFileOps().DosRename(Host("FROM").c_str(), Host("TO").c_str()), c.Error);
    EXPECT_EQ(Exists("TO") ? ReadFile("TO") : "", c.Error == 0 ? "from" : c.To ? "to" : "");
  }
}

TEST_F(HostCallsTest, TheScreenGetsALineWholeAtItsEnd) {
  testing::ScreenCapture capture = testing::StartScreenCapture(Host("SCREEN"));
  EXPECT_EQ(ConsoleWrite("B0AAA300.101"), kDosOk);
  EXPECT_EQ(ConsoleWrite(" 1 members"), kDosOk);
  const std::string before_end = ReadFile("SCREEN");
  EXPECT_EQ(ConsoleNewline(), kDosOk);
  const std::string after_end = ReadFile("SCREEN");
  // A program started with a line begun writes after it.
  const std::string script = Host("CHILD.SH");
  WriteFile("CHILD.SH", "#!/bin/sh\nprintf ' child'\n");
  chmod(script.c_str(), 0755);
  EXPECT_EQ(ConsoleWrite("begun"), kDosOk);
  EXPECT_TRUE(RunProgramFor(script, "").Exited);
  EXPECT_EQ(ConsoleNewline(), kDosOk);
  const std::string screen = testing::StopScreenCapture(capture);
  EXPECT_EQ(before_end, "");
  EXPECT_EQ(after_end, "B0AAA300.101 1 members\n");
  EXPECT_EQ(screen, "B0AAA300.101 1 members\nbegun child\n");
}

TEST_F(HostCallsTest, AScreenWhoseReaderHasGoneFailsAtTheLinesEnd) {
  int screen[2];
  ASSERT_EQ(pipe(screen), 0);
  close(screen[0]);
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(screen[1], 1);
  close(screen[1]);
  ConsoleClose();
  const int piece = ConsoleWrite("B0AAA300.101");
  const int line_end = ConsoleNewline();
  ConsoleClose();
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(piece, kDosOk);
  EXPECT_EQ(line_end, kDosWriteError);
}

}  // namespace
}  // namespace hpw
