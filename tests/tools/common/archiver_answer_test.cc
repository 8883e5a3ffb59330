// The answer each archiver gives the walk, from the real programs: the
// walk names the bundle it read and a file for the answer, and the program
// ends by writing there the identity of the bundle in place, or a word that
// says why not.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "handoff/archiver_handoff.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "support/program_run.h"
#include "support/temp_drive.h"

namespace hpw::testing {
namespace {

using handoff::ArchiverOutcome;

enum class Kind { kZip, kArc };

struct Tool {
  const char* Name;
  Kind Format;
  bool Repacks;
};

constexpr Tool kTools[] = {
    {"pkunzip", Kind::kZip, false},
    {"pkzip", Kind::kZip, true},
    {"pkxarc", Kind::kArc, false},
    {"pkarc", Kind::kArc, true},
};

// What another program does to the bundle after the walk read it and
// before the archiver runs, or while it runs.
enum class Meanwhile { kNothing, kDeletes, kAppends, kReplaces, kSpoils, kReads, kWrites };

struct AnswerCase {
  const char* Label;
  Meanwhile Act;
  ArchiverOutcome Extractor;  // the answer of pkunzip and pkxarc
  ArchiverOutcome Repacker;   // of pkzip and pkarc
};

const AnswerCase kCases[] = {
    {"left alone", Meanwhile::kNothing, ArchiverOutcome::kPlaced, ArchiverOutcome::kPlaced},
    {"sent and deleted", Meanwhile::kDeletes, ArchiverOutcome::kGone, ArchiverOutcome::kGone},
    {"appended to", Meanwhile::kAppends, ArchiverOutcome::kChanged, ArchiverOutcome::kChanged},
    {"replaced by a new one", Meanwhile::kReplaces, ArchiverOutcome::kChanged,
     ArchiverOutcome::kChanged},
    // The walk read an archive; what stands there now, unchanged since,
    // is none: a lasting reason.
    {"no archive", Meanwhile::kSpoils, ArchiverOutcome::kFailed, ArchiverOutcome::kFailed},
    // Only a re-pack asks for a lease; reading needs none.
    {"open for reading", Meanwhile::kReads, ArchiverOutcome::kPlaced,
     ArchiverOutcome::kOpenForReading},
    {"open for writing", Meanwhile::kWrites, ArchiverOutcome::kPlaced,
     ArchiverOutcome::kOpenForWriting},
};

class ArchiverAnswerTest : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("MAILOUT/X");
    EnterFolder("MAILOUT");
  }
  void TearDown() override {
    unsetenv(handoff::kBundleIdentityVariable);
    unsetenv(handoff::kNewBundleVariable);
    TempDriveTest::TearDown();
  }

  // A bundle made by the real archiver of its format, holding MSG1.TXT.
  void MakeBundle(Kind format, const std::string& content) {
    WriteFile("MAILOUT/MSG1.TXT", content);
    const std::string made = format == Kind::kZip ? "zip -q -X B0ABC.001 MSG1.TXT"
                                                  : "arc a B0ABC.001 MSG1.TXT >/dev/null";
    ASSERT_EQ(RunShell("cd '" + Host("MAILOUT") + "' && " + made).ExitStatus, 0);
    std::remove(Host("MAILOUT/MSG1.TXT").c_str());
  }

  std::vector<std::string> FolderNames(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  FileIdentity IdentityOf(const std::string& relative) const {
    FileIdentity identity;
    EXPECT_EQ(PosixFileOps().Identify(Host(relative).c_str(), &identity), 0) << relative;
    return identity;
  }

  // What the other program does before the run; answers a descriptor it
  // keeps open during the run, or -1.
  int Act(Meanwhile act, Kind format) {
    const std::string bundle = Host("MAILOUT/B0ABC.001");
    switch (act) {
      case Meanwhile::kNothing: break;
      case Meanwhile::kDeletes: std::remove(bundle.c_str()); break;
      case Meanwhile::kAppends: {
        int fd = open(bundle.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(write(fd, "!", 1), 1);
        close(fd);
        break;
      }
      case Meanwhile::kReplaces:
        std::rename(bundle.c_str(), Host("MAILOUT/OLD").c_str());
        MakeBundle(format, "a new message\r\n");
        std::remove(Host("MAILOUT/OLD").c_str());
        break;
      case Meanwhile::kSpoils: {
        // Same file, same size and time: only its bytes are no archive.
        FileIdentity before = IdentityOf("MAILOUT/B0ABC.001");
        int fd = open(bundle.c_str(), O_WRONLY);
        const std::string junk(static_cast<size_t>(before.Size), 'j');
        EXPECT_EQ(pwrite(fd, junk.data(), junk.size(), 0), static_cast<ssize_t>(junk.size()));
        struct timespec times[2] = {{0, UTIME_OMIT},
                                    {before.ModifiedSeconds, before.ModifiedNanoseconds}};
        futimens(fd, times);
        close(fd);
        Expect(IdentityOf("MAILOUT/B0ABC.001"));
        break;
      }
      case Meanwhile::kReads: return open(bundle.c_str(), O_RDONLY);
      case Meanwhile::kWrites: return open(bundle.c_str(), O_WRONLY);
    }
    return -1;
  }

  void Expect(const FileIdentity& read) const {
    setenv(handoff::kBundleIdentityVariable, IdentityText(read).c_str(), 1);
  }

  ProgramResult Run(const Tool& tool) {
    if (!tool.Repacks) return RunProgram({ProgramPath(tool.Name), "B0ABC.001"});
    WriteFile("MAILOUT/X/MSG2.TXT", "a routed message\r\n");
    return RunProgram({ProgramPath(tool.Name), "-m", "B0ABC.001", "X\\*.*"});
  }
};

TEST_F(ArchiverAnswerTest, EachArchiverSaysHowItEndedWithTheBundle) {
  for (const Tool& tool : kTools) {
    for (const AnswerCase& c : kCases) {
      SCOPED_TRACE(std::string(tool.Name) + ", the bundle " + c.Label);
      std::remove(Host("MAILOUT/B0ABC.001").c_str());
      std::remove(Host("MAILOUT/REPORT").c_str());
      MakeBundle(tool.Format, "a message\r\n");
      Expect(IdentityOf("MAILOUT/B0ABC.001"));
      setenv(handoff::kNewBundleVariable, Host("MAILOUT/REPORT").c_str(), 1);
      const int held = Act(c.Act, tool.Format);
      const ProgramResult run = Run(tool);
      if (held >= 0) close(held);
      const ArchiverOutcome expected = tool.Repacks ? c.Repacker : c.Extractor;
      ASSERT_TRUE(Exists("MAILOUT/REPORT")) << run.Out << run.Err;
      const std::string answer = ReadFile("MAILOUT/REPORT");
      EXPECT_EQ(handoff::ParseOutcomeWord(answer), expected) << answer << run.Err;
      EXPECT_EQ(answer.substr(answer.size() - 2), "\r\n");
      if (expected == ArchiverOutcome::kPlaced) {
        // The identity of what stands as the bundle now.
        EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
        std::optional<FileIdentity> placed = ParseIdentityText(answer);
        ASSERT_TRUE(placed.has_value());
        EXPECT_TRUE(SameIdentity(*placed, IdentityOf("MAILOUT/B0ABC.001")));
      } else {
        EXPECT_NE(run.ExitStatus, 0) << run.Out;
      }
      if (expected == ArchiverOutcome::kGone) {
        EXPECT_FALSE(Exists("MAILOUT/B0ABC.001")) << "a bundle that was sent must not come back";
      }
    }
  }
}

// A re-packer killed as it marks its temporary file (strace kills it on
// entering the call that sets the mark) leaves no temporary file at all:
// the file has no name until it is marked.
TEST_F(ArchiverAnswerTest, ARepackerKilledAtTheMarkLeavesNoTemporaryFile) {
  if (RunShell("strace -qq -o /dev/null true").ExitStatus != 0)
    GTEST_SKIP() << "strace cannot trace a child here";
  for (const Tool& tool : kTools) {
    if (!tool.Repacks) continue;
    SCOPED_TRACE(tool.Name);
    std::remove(Host("MAILOUT/B0ABC.001").c_str());
    MakeBundle(tool.Format, "a message\r\n");
    const std::string before = ReadFile("MAILOUT/B0ABC.001");
    WriteFile("MAILOUT/X/MSG2.TXT", "a routed message\r\n");
    const ProgramResult run = RunShell(
        "strace -f -qq -o /dev/null -e trace=fsetxattr -e inject=fsetxattr:signal=SIGKILL '" +
        ProgramPath(tool.Name) + "' -m B0ABC.001 'X\\*.*'");
    EXPECT_EQ(run.ExitStatus, 128 + 9) << run.Out << run.Err;
    EXPECT_EQ(FolderNames("MAILOUT"), (std::vector<std::string>{"B0ABC.001", "X"}));
    EXPECT_EQ(ReadFile("MAILOUT/B0ABC.001"), before);
    EXPECT_TRUE(Exists("MAILOUT/X/MSG2.TXT"));
  }
}

}  // namespace
}  // namespace hpw::testing
