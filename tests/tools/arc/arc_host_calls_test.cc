// What pkarc and pkxarc ask of the host for each member, in-process with
// every call counted by its kind: bundles of 10 and of 30 messages, the
// difference divided by 20. A re-pack reads each file (its bytes, then the
// end) and writes the new archive in pieces; an extraction reads a small
// archive in one go and a large one in pieces, never a seek and a read per
// member.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "arc/pkarc_run.h"
#include "arc/pkxarc_run.h"
#include "arc_test_support.h"
#include "platform/file_ops.h"
#include "support/counting_file_ops.h"
#include "support/temp_drive.h"

namespace hpw::arc::testing {
namespace {

using hpw::testing::CallCounts;
using hpw::testing::StartCountingCalls;
using hpw::testing::StopCountingCalls;

struct Counts {
  CallCounts Calls;
  int Status = -1;
};

// Runs the program in the test's process with every call counted, its
// listing on standard output thrown away.
Counts RunCounted(int (*run)(int, char**, const tool::BundleHandOff&),
                  std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  std::fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  StartCountingCalls();
  Counts counts;
  counts.Status = run(static_cast<int>(argv.size()), argv.data(), tool::BundleHandOff{});
  counts.Calls = StopCountingCalls();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return counts;
}

class ArcHostCallsTest : public hpw::testing::TempDriveTest {
 protected:
  void TearDown() override {
    InstallFileOps(nullptr);
    TempDriveTest::TearDown();
  }
  // pkarc B0ABC.002 X\*.* over count files that make_file gives.
  Counts Repack(int count, std::string (*make_file)(int)) {
    std::filesystem::remove(Host("B0ABC.002"));
    std::filesystem::remove_all(Host("X"));
    MakeFolder("X");
    for (int i = 1; i <= count; ++i) WriteFile("X/MSG" + std::to_string(i) + ".TXT", make_file(i));
    return RunCounted(RunPkarc, {"pkarc", "B0ABC.002", "X\\*.*"});
  }
  // pkxarc ..\B0ABC.002 in an empty work folder.
  Counts Extract(int count, std::string (*make_file)(int)) {
    EXPECT_EQ(Repack(count, make_file).Status, 0);
    std::filesystem::remove_all(Host("X"));
    MakeFolder("X");
    EnterFolder("X");
    Counts counts = RunCounted(RunPkxarc, {"pkxarc", "..\\B0ABC.002"});
    EnterFolder("");
    return counts;
  }
};

std::string Message(int number) { return WordText(3000, static_cast<uint32_t>(number)); }
std::string Random20k(int number) { return RandomBytes(20000, static_cast<uint32_t>(number)); }

double PerMember(const Counts& few, const Counts& more, FileOpKind kind) {
  return (more.Calls[kind] - few.Calls[kind]) / 20.0;
}

TEST_F(ArcHostCallsTest, ARepackReadsEachFileOnceAndWritesTheArchiveInPieces) {
  const Counts few = Repack(10, Message);
  const Counts more = Repack(30, Message);
  ASSERT_EQ(more.Status, 0);
  EXPECT_EQ(PerMember(few, more, kOpOpen), 1);
  EXPECT_EQ(PerMember(few, more, kOpRead), 2);  // the bytes, then the end
  EXPECT_EQ(PerMember(few, more, kOpClose), 1);
  // The directory search that finds a file looks at it; a new archive is
  // none of the files, so no other look tells it from them.
  EXPECT_EQ(PerMember(few, more, kOpStat), 1);
  for (FileOpKind kind : {kOpSeek, kOpHandleStat, kOpLinkStat}) {
    EXPECT_EQ(PerMember(few, more, kind), 0) << FileOpName(kind);
  }
  // 30 messages crunch to about 40 kB: one write.
  EXPECT_EQ(more.Calls[kOpWrite], 1);
}

TEST_F(ArcHostCallsTest, ASmallArchiveIsReadInOneGo) {
  const Counts few = Extract(10, Message);
  const Counts more = Extract(30, Message);
  ASSERT_EQ(more.Status, 0);
  for (FileOpKind kind : {kOpSeek, kOpRead}) {
    EXPECT_EQ(PerMember(few, more, kind), 0) << FileOpName(kind);
  }
  EXPECT_EQ(more.Calls[kOpRead], 1);
}

TEST_F(ArcHostCallsTest, ALargeArchiveIsReadInPiecesNotPerMember) {
  // 30 stored members of 20 kB: 600 kB, read for the headers and again
  // for the data, 64 kB at a time.
  const Counts more = Extract(30, Random20k);
  ASSERT_EQ(more.Status, 0);
  EXPECT_LE(more.Calls[kOpRead], 2 * (600 / 64 + 1));
  EXPECT_LE(more.Calls[kOpSeek], more.Calls[kOpRead]);
  for (int i = 1; i <= 30; ++i) {
    EXPECT_TRUE(ReadFile("X/MSG" + std::to_string(i) + ".TXT") == Random20k(i)) << i;
  }
}

}  // namespace
}  // namespace hpw::arc::testing
