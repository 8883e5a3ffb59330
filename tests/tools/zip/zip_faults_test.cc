// pkzip's update of an archive, in-process, with each host call it makes
// failing in turn: every failure leaves the old archive and the files as
// they were, and nothing beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "zip/archive_update.h"
#include "zip_test_support.h"

namespace hpw::testing {
namespace {

class ZipFaultsTest : public TempDriveTest {
 protected:
  void TearDown() override {
    ClearFaults();
    InstallFileOps(nullptr);
    TempDriveTest::TearDown();
  }
  void ExpectGoodUpdate() {
    EXPECT_EQ(RunShell("unzip -tq -P secret '" + Host("B0ABC.001") + "'").ExitStatus, 0);
    EXPECT_TRUE(RunShell("unzip -p '" + Host("B0ABC.001") + "' MSG2.TXT").Out ==
                MessageText(3, 70000));
  }
  std::vector<std::string> Entries(const std::string& relative) {
    return FolderEntries(Host(relative));
  }
};

// Counts the calls of the kinds the sweep fails, on their way to the host.
int g_calls[kOpKindCount];
int CountOpen(const char* path, OpenIntent intent, int* handle) {
  ++g_calls[kOpOpen];
  return PosixFileOps().Open(path, intent, handle);
}
int CountRead(int handle, void* buffer, size_t size, size_t* got) {
  ++g_calls[kOpRead];
  return PosixFileOps().Read(handle, buffer, size, got);
}
int CountWrite(int handle, const void* buffer, size_t size) {
  ++g_calls[kOpWrite];
  return PosixFileOps().Write(handle, buffer, size);
}
int CountClose(int handle) {
  ++g_calls[kOpClose];
  return PosixFileOps().Close(handle);
}
int CountSeek(int handle, int64_t offset, int whence, int64_t* position) {
  ++g_calls[kOpSeek];
  return PosixFileOps().Seek(handle, offset, whence, position);
}
int CountHandleStat(int handle, HostFileInfo* info) {
  ++g_calls[kOpHandleStat];
  return PosixFileOps().HandleStat(handle, info);
}

TEST_F(ZipFaultsTest, EveryFailingCallOfAnUpdateLeavesTheOldArchiveOrAGoodNewOne) {
  MakeFolder("SRC");
  MakeFolder("X");
  WriteFile("SRC/MSG1.TXT", MessageText(1, 5000));
  WriteFile("SRC/MSG2.TXT", MessageText(2, 300));
  InfoZip(Host("SRC"), "-P secret", Host("B0ABC.001"), {"MSG1.TXT"});
  InfoZip(Host("SRC"), "", Host("B0ABC.001"), {"MSG2.TXT"});
  const std::string before = ReadFile("B0ABC.001");
  WriteFile("X/MSG2.TXT", MessageText(3, 70000));
  WriteFile("X/MSG3.TXT", MessageText(4, 100));
  const std::vector<tool::SourceFile> files = {{Host("X/MSG2.TXT"), "MSG2.TXT", 0x5A210000},
                                               {Host("X/MSG3.TXT"), "MSG3.TXT", 0x5A210000}};
  FileOps counting = PosixFileOps();
  counting.Open = CountOpen;
  counting.Read = CountRead;
  counting.Write = CountWrite;
  counting.Close = CountClose;
  counting.Seek = CountSeek;
  counting.HandleStat = CountHandleStat;
  InstallFileOps(&counting);
  std::fill(std::begin(g_calls), std::end(g_calls), 0);
  ASSERT_TRUE(zip::UpdateArchive(Host("B0ABC.001"), files, {}).Ok);
  InstallFileOps(nullptr);
  const std::string after = ReadFile("B0ABC.001");

  for (FileOpKind kind : {kOpOpen, kOpRead, kOpWrite, kOpSeek, kOpClose, kOpHandleStat}) {
    EXPECT_GT(g_calls[kind], 0) << "an update makes calls of kind " << kind;
    int failed = 0;
    for (int nth = 1; nth <= g_calls[kind]; ++nth) {
      SCOPED_TRACE(std::to_string(kind) + " call " + std::to_string(nth));
      WriteFile("B0ABC.001", before);
      InjectFault(kind, nth, kDosWriteError);
      zip::ArchiveUpdate update = zip::UpdateArchive(Host("B0ABC.001"), files, {});
      ClearFaults();
      std::vector<std::string> left = Entries("");
      // A temporary file whose identity cannot be checked is not removed
      // blindly: the next re-pack clears it (see below).
      if (kind == kOpHandleStat)
        left.erase(std::remove(left.begin(), left.end(), "HPWPACK.$$$"), left.end());
      ASSERT_EQ(left, (std::vector<std::string>{"B0ABC.001", "SRC", "X"}));
      ASSERT_EQ(Entries("X"), (std::vector<std::string>{"MSG2.TXT", "MSG3.TXT"}));
      if (update.Ok) {
        // Some calls may fail without harm: minizip takes a failed read in
        // its look for zip64 records as "none there", a file whose size
        // cannot be asked gets zip64 fields, a read handle's close is not
        // looked at. The update must then be whole all the same.
        ExpectGoodUpdate();
        continue;
      }
      ++failed;
      EXPECT_FALSE(update.Why.empty());
      ASSERT_TRUE(ReadFile("B0ABC.001") == before) << "the old archive changed";
    }
    if (kind != kOpClose) {
      EXPECT_GT(failed, 0) << "no fault of kind " << kind << " failed the update";
    }
  }
  WriteFile("B0ABC.001", before);
  ASSERT_TRUE(zip::UpdateArchive(Host("B0ABC.001"), files, {}).Ok);
  EXPECT_EQ(Entries(""), (std::vector<std::string>{"B0ABC.001", "SRC", "X"}));
  ExpectGoodUpdate();
}

}  // namespace
}  // namespace hpw::testing
