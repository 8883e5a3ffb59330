// The platform services a run needs beside other programs: entering a
// folder only when it is one, a file's identity, the folder lock, and
// telling a program from another file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/fault_injection.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "platform/folder_lock.h"
#include "platform/process.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

class LiveHostTest : public testing::TempDriveTest {
 protected:
  void TearDown() override {
    ClearFaults();
    testing::TempDriveTest::TearDown();
  }
};

// A file made without a name is in no folder until it is linked in, and
// linking never takes the place of an entry already there.
TEST_F(LiveHostTest, AnUnnamedFileHasANameOnlyOnceLinkedAndNeverInAnEntrysPlace) {
  const FileOps& ops = ActiveFileOps();
  int fd = -1;
  ASSERT_EQ(ops.CreateUnnamed(Host("NEW.$$$").c_str(), &fd), kDosOk);
  ASSERT_EQ(ops.Write(fd, "bytes", 5), kDosOk);
  EXPECT_TRUE(std::filesystem::is_empty(root_));
  WriteFile("TAKEN.$$$", "someone's");
  EXPECT_EQ(ops.LinkOpen(fd, Host("TAKEN.$$$").c_str()), kDosFileExists);
  EXPECT_EQ(ReadFile("TAKEN.$$$"), "someone's");
  ASSERT_EQ(ops.LinkOpen(fd, Host("NEW.$$$").c_str()), kDosOk);
  EXPECT_EQ(ops.Close(fd), kDosOk);
  EXPECT_EQ(ReadFile("NEW.$$$"), "bytes");
}

// The unnamed file is made in the folder of the path it is to take, not in
// the current folder, which may be one where no file can be made.
TEST_F(LiveHostTest, AnUnnamedFileIsMadeInItsPathsFolderNotTheCurrentOne) {
  const FileOps& ops = ActiveFileOps();
  const std::filesystem::path was = std::filesystem::current_path();
  ASSERT_EQ(chdir("/proc"), 0);
  int fd = -1;
  const int made = ops.CreateUnnamed(Host("NEW.$$$").c_str(), &fd);
  ASSERT_EQ(chdir(was.c_str()), 0);
  ASSERT_EQ(made, kDosOk);
  ASSERT_EQ(ops.Write(fd, "bytes", 5), kDosOk);
  ASSERT_EQ(ops.LinkOpen(fd, Host("NEW.$$$").c_str()), kDosOk);
  EXPECT_EQ(ops.Close(fd), kDosOk);
  EXPECT_EQ(ReadFile("NEW.$$$"), "bytes");
}

TEST_F(LiveHostTest, EnterDirEntersFoldersOnlyNeverALink) {
  MakeFolder("REAL");
  WriteFile("REAL/INSIDE.TXT", "x");
  WriteFile("PLAIN", "not a folder");
  std::filesystem::create_directory_symlink("REAL", Host("LINKED"));
  EXPECT_EQ(EnterDir("LINKED"), kDosAccessDenied);
  EXPECT_EQ(EnterDir("PLAIN"), kDosPathNotFound);
  EXPECT_EQ(EnterDir("NONE"), kDosPathNotFound);
  ASSERT_EQ(EnterDir("real"), kDosOk);
  FileIdentity inside;
  EXPECT_EQ(IdentifyFile("INSIDE.TXT", &inside), kDosOk);
  InjectFault(kOpEnterDir, 1, kDosAccessDenied);
  EXPECT_EQ(EnterDir(".."), kDosAccessDenied);
}

TEST_F(LiveHostTest, IdentityTellsAChangeAndDescribesALinkAsALink) {
  WriteFile("B0ABC.001", "bundle");
  FileIdentity first, again, later;
  ASSERT_EQ(IdentifyFile("B0ABC.001", &first), kDosOk);
  ASSERT_EQ(IdentifyFile("b0abc.001", &again), kDosOk);
  EXPECT_TRUE(SameIdentity(first, again));
  EXPECT_FALSE(first.IsLink);
  WriteFile("B0ABC.001", "bundle grown");
  ASSERT_EQ(IdentifyFile("B0ABC.001", &later), kDosOk);
  EXPECT_FALSE(SameIdentity(first, later));
  std::filesystem::create_symlink("B0ABC.001", Host("B0LNK.001"));
  FileIdentity link;
  ASSERT_EQ(IdentifyFile("B0LNK.001", &link), kDosOk);
  EXPECT_TRUE(link.IsLink);
  EXPECT_EQ(IdentifyFile("B0NONE.001", &link), kDosFileNotFound);
  InjectFault(kOpIdentify, 1, kDosAccessDenied);
  EXPECT_EQ(IdentifyFile("B0ABC.001", &link), kDosAccessDenied);
}

TEST_F(LiveHostTest, AFolderLockedOnceCannotBeLockedAgainAndNamesItsHolder) {
  MakeFolder("MAILOUT");
  // flock locks belong to the open file: a second lock of this process
  // conflicts just as one of another process would.
  FolderLockResult first = LockDosFolder("\\MAILOUT");
  ASSERT_EQ(first.Error, kDosOk);
  FolderLockResult second = LockDosFolder("\\mailout");
  EXPECT_EQ(second.Error, kDosLockViolation);
  EXPECT_EQ(second.Holder, static_cast<int>(getpid()));
  EXPECT_EQ(LockDosFolder("\\NOWHERE").Error, kDosPathNotFound);
  InjectFault(kOpLockFolder, 1, kDosAccessDenied);
  EXPECT_EQ(LockDosFolder("\\MAILOUT").Error, kDosAccessDenied);
}

// A program is a regular file the process may run; a failed look at it
// says "no program", never "a program".
TEST_F(LiveHostTest, AProgramIsAnExecutableRegularFileAndAFailedLookSaysNone) {
  const std::string self = RunningProgramPath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_TRUE(IsHostProgram(self));
  WriteFile("PLAIN", "not a program");
  MakeFolder("FOLDER");
  EXPECT_FALSE(IsHostProgram(Host("PLAIN")));
  EXPECT_FALSE(IsHostProgram(Host("FOLDER")));
  EXPECT_FALSE(IsHostProgram(Host("NONE")));
  for (FileOpKind kind : {kOpStat, kOpCanExecute}) {
    SCOPED_TRACE(kind);
    InjectFault(kind, 1, kDosAccessDenied);
    EXPECT_FALSE(IsHostProgram(self));
    EXPECT_EQ(ArmedFaultCount(), 0) << "the look did not go through the table";
    ClearFaults();
  }
  InjectFault(kOpRealPath, 1, kDosAccessDenied);
  EXPECT_EQ(RunningProgramPath(), "");
  EXPECT_EQ(RunningProgramPath(), self);
}

// A write lease is granted only while nobody else has the file open, and
// a refusal tells readers from a writer; the read lease that asks is not
// kept, so the lease can be taken once the others have gone.
TEST_F(LiveHostTest, AWriteLeaseIsRefusedToReadersAndWritersEachWithItsAnswer) {
  WriteFile("BUNDLE", "bytes");
  const FileOps& ops = ActiveFileOps();
  int handle = -1;
  ASSERT_EQ(ops.OpenNoFollow(Host("BUNDLE").c_str(), &handle), kDosOk);
  if (ops.Lease(handle, true) != kDosOk) {
    ops.Close(handle);
    GTEST_SKIP() << "this file system grants no leases";
  }
  ASSERT_EQ(ops.Lease(handle, false), kDosOk);
  struct Case {
    int OtherFlags;  // -1: nobody else
    int Answer;
  };
  for (const Case& c : {Case{O_RDONLY, kDosSharingViolation}, Case{O_WRONLY, kDosLockViolation},
                        Case{-1, kDosOk}}) {
    SCOPED_TRACE(c.OtherFlags);
    const int other = c.OtherFlags < 0 ? -1 : open(Host("BUNDLE").c_str(), c.OtherFlags);
    ASSERT_TRUE(c.OtherFlags < 0 || other >= 0);
    errno = 0;
    EXPECT_EQ(ops.Lease(handle, true), c.Answer);
    if (c.Answer != kDosOk) {
      EXPECT_TRUE(errno == EAGAIN || errno == EBUSY) << errno;
    }
    if (other >= 0) close(other);
    EXPECT_EQ(fcntl(handle, F_GETLEASE), c.Answer == kDosOk ? F_WRLCK : F_UNLCK);
  }
  EXPECT_EQ(ops.Lease(handle, false), kDosOk);
  EXPECT_EQ(fcntl(handle, F_GETLEASE), F_UNLCK);
  ops.Close(handle);
}

}  // namespace
}  // namespace hpw
