// What the zip tools ask of the host for each member, in-process with every
// call counted by its kind: bundles of 10 and of 30 messages, the
// difference divided by 20. A re-pack reads each file (its bytes, then the
// end) and writes the new archive in pieces of the stream's buffer, without
// a seek or a look at the file per member; an extraction writes each member
// without a look at its name first, and reads the archive in pieces of the
// buffer.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/source_files.h"
#include "platform/file_ops.h"
#include "support/counting_file_ops.h"
#include "zip/archive_update.h"
#include "zip/unzip_run.h"
#include "zip_test_support.h"

namespace hpw::testing {
namespace {

class ZipHostCallsTest : public TempDriveTest {
 protected:
  void TearDown() override {
    InstallFileOps(nullptr);
    TempDriveTest::TearDown();
  }
  // The messages of a bundle of that many, in the work folder X.
  void MakeMessages(int count) {
    std::filesystem::remove_all(Host("X"));
    MakeFolder("X");
    for (int i = 1; i <= count; ++i)
      WriteFile("X/MSG" + std::to_string(i) + ".TXT", MessageText(i, 3000));
  }
  // pkzip -m- B0ABC.001 X\*.*, as its update makes it, counted.
  CallCounts Repack(int count) {
    std::filesystem::remove(Host("B0ABC.001"));
    MakeMessages(count);
    std::vector<tool::SourceFile> files;
    std::string why;
    EXPECT_TRUE(tool::CollectSourceFiles({"X\\*.*"}, &files, &why)) << why;
    EXPECT_EQ(files.size(), static_cast<size_t>(count));
    StartCountingCalls();
    EXPECT_TRUE(zip::UpdateArchive(Host("B0ABC.001"), files, {}).Ok);
    return StopCountingCalls();
  }
  // pkunzip ..\B0ABC.001 in an empty work folder, counted.
  CallCounts Extract(int count) {
    Repack(count);
    std::filesystem::remove_all(Host("X"));
    MakeFolder("X");
    EnterFolder("X");
    zip::UnzipRequest request;
    request.ArchiveArgument = "..\\B0ABC.001";
    StartCountingCalls();
    const zip::UnzipReport report = zip::RunUnzip(request, {});
    const CallCounts counts = StopCountingCalls();
    EnterFolder("");
    EXPECT_EQ(report.Handled, count);
    return counts;
  }
};

// The calls of a kind that each further member costs.
double PerMember(const CallCounts& few, const CallCounts& more, FileOpKind kind) {
  return (more.Calls[kind] - few.Calls[kind]) / 20.0;
}

TEST_F(ZipHostCallsTest, ARepackReadsEachFileAndWritesTheArchiveInPiecesOfItsBuffer) {
  const CallCounts few = Repack(10);
  const CallCounts more = Repack(30);
  EXPECT_EQ(PerMember(few, more, kOpOpen), 1);
  EXPECT_EQ(PerMember(few, more, kOpRead), 2);  // the bytes, then the end
  EXPECT_EQ(PerMember(few, more, kOpClose), 1);
  for (FileOpKind kind : {kOpSeek, kOpHandleStat, kOpStat, kOpLinkStat}) {
    EXPECT_EQ(PerMember(few, more, kind), 0) << FileOpName(kind);
  }
  // 30 messages pack to about 35 kB: one buffer, one write.
  EXPECT_EQ(more.Calls[kOpWrite], 1);
}

TEST_F(ZipHostCallsTest, AnExtractionWritesEachMemberWithoutALookAtItsNameFirst) {
  const CallCounts few = Extract(10);
  const CallCounts more = Extract(30);
  EXPECT_EQ(PerMember(few, more, kOpCreateNew), 1);
  EXPECT_EQ(PerMember(few, more, kOpWrite), 1);
  EXPECT_EQ(PerMember(few, more, kOpSetTimes), 1);
  EXPECT_EQ(PerMember(few, more, kOpClose), 1);
  for (FileOpKind kind : {kOpSeek, kOpRead, kOpLinkStat, kOpHandleStat}) {
    EXPECT_EQ(PerMember(few, more, kind), 0) << FileOpName(kind);
  }
  // The archive of 30 messages, about 35 kB, in one read.
  EXPECT_EQ(more.Calls[kOpRead], 1);
}

}  // namespace
}  // namespace hpw::testing
