// The file table holds the folders it reached below the outbound folder
// between its calls. What another program does to one of them between two
// calls is met at the second as the path leads now: a folder put in its
// place is the one used, a link put there is refused, at every depth; and
// however many folders a run goes through, only a few stay held.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_ops.h"
#include "platform/outbound_guard.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

namespace fs = std::filesystem;

struct SwapCase {
  const char* Folder;  // below MAILOUT, the folder swapped between the calls
  bool ForALink;       // else for a new folder
};

void PrintTo(const SwapCase& c, std::ostream* os) {
  *os << c.Folder << (c.ForALink ? " swapped for a link" : " swapped for a new folder");
}

class HeldFolderSwapTest : public testing::TempDriveTest,
                           public ::testing::WithParamInterface<SwapCase> {
 protected:
  int Create(const std::string& relative) {
    int handle = -1;
    const int error = ActiveFileOps().Open(Host(relative).c_str(), kOpenCreate, &handle);
    if (error == kDosOk) ActiveFileOps().Close(handle);
    return error;
  }
};

TEST_P(HeldFolderSwapTest, TheSecondCallMeetsThePathAsItIsNow) {
  MakeFolder("MAILOUT/A/B");
  MakeFolder("VICTIM");
  ASSERT_EQ(Create("MAILOUT/A/B/FIRST"), kDosOk);
  const std::string swapped = Host(std::string("MAILOUT/") + GetParam().Folder);
  fs::rename(swapped, Host("MAILOUT/ASIDE"));
  if (GetParam().ForALink) {
    fs::create_symlink(Host("VICTIM"), swapped);
    if (std::string(GetParam().Folder) == "A") MakeFolder("VICTIM/B");
  } else {
    MakeFolder(std::string("MAILOUT/") + GetParam().Folder);
    MakeFolder("MAILOUT/A/B");
  }
  const int error = Create("MAILOUT/A/B/SECOND");
  if (GetParam().ForALink) {
    EXPECT_EQ(error, kDosLinkRefused);
    EXPECT_FALSE(fs::exists(Host("VICTIM/SECOND")));
    EXPECT_FALSE(fs::exists(Host("VICTIM/B/SECOND")));
  } else {
    EXPECT_EQ(error, kDosOk);
    EXPECT_TRUE(fs::exists(Host("MAILOUT/A/B/SECOND")));
  }
  // Never in the folder that was moved aside.
  EXPECT_FALSE(fs::exists(Host("MAILOUT/ASIDE/SECOND")));
  EXPECT_FALSE(fs::exists(Host("MAILOUT/ASIDE/B/SECOND")));
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, HeldFolderSwapTest,
                         ::testing::Values(SwapCase{"A", false}, SwapCase{"A", true},
                                           SwapCase{"A/B", false}, SwapCase{"A/B", true}));

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

class HeldFolderCountTest : public testing::TempDriveTest {};

TEST_F(HeldFolderCountTest, OnlyAFewStayHeldHoweverManyFoldersAreUsed) {
  for (int i = 0; i < 40; ++i) MakeFolder("MAILOUT/F" + std::to_string(i) + "/X");
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 40; ++i) {
    HostFileInfo info;
    const std::string path = Host("MAILOUT/F" + std::to_string(i) + "/X/NONE");
    EXPECT_NE(ActiveFileOps().Stat(path.c_str(), &info), kDosOk);
    const std::string folder = Host("MAILOUT/F" + std::to_string(i) + "/X");
    ASSERT_EQ(ActiveFileOps().Stat(folder.c_str(), &info), kDosOk);
    EXPECT_TRUE(info.IsDirectory);
  }
  EXPECT_LE(OpenDescriptors(), before + 8);
}

// Inside one operation (OneOperation) a held folder's path is looked at
// once, and what the operation saw of the folder and of an entry answers
// its later looks. What another program does between two operations is
// met by the second, at every depth; what the process itself does is seen
// at once, inside the operation too.
class OneOperationTest : public testing::TempDriveTest,
                         public ::testing::WithParamInterface<SwapCase> {
 protected:
  static int LinkStat(const std::string& path, HostFileInfo* info) {
    return ActiveFileOps().LinkStat(path.c_str(), info);
  }
  static int Stat(const std::string& path, HostFileInfo* info) {
    return ActiveFileOps().Stat(path.c_str(), info);
  }
};

TEST_P(OneOperationTest, WhatAnotherProgramDidBetweenTwoOperationsIsMetByTheSecond) {
  MakeFolder("MAILOUT/A/B");
  MakeFolder("VICTIM/B");
  WriteFile("MAILOUT/A/B/M1", "first");
  WriteFile("VICTIM/M1", "victim");
  WriteFile("VICTIM/B/M1", "victim");
  const std::string folder = Host(std::string("MAILOUT/") + GetParam().Folder);
  HostFileInfo before, entry;
  {
    OneOperation first;
    ASSERT_EQ(LinkStat(Host("MAILOUT/A/B/M1"), &entry), kDosOk);  // holds A and A/B
    ASSERT_EQ(Stat(folder, &before), kDosOk);
    ASSERT_EQ(LinkStat(Host("MAILOUT/A/B/M1"), &entry), kDosOk);
  }
  fs::rename(folder, Host("MAILOUT/ASIDE"));
  if (GetParam().ForALink) {
    fs::create_symlink(
        Host(std::string("VICTIM") + (std::string(GetParam().Folder) == "A" ? "" : "/B")), folder);
  } else {
    MakeFolder(std::string("MAILOUT/") + GetParam().Folder);
    MakeFolder("MAILOUT/A/B");
  }
  OneOperation second;
  HostFileInfo after;
  const int error = LinkStat(Host("MAILOUT/A/B/M1"), &entry);
  if (GetParam().ForALink) {
    EXPECT_EQ(error, kDosLinkRefused);
    ASSERT_EQ(LinkStat(folder, &after), kDosOk);
    EXPECT_TRUE(after.IsLink);
  } else {
    EXPECT_EQ(error, kDosFileNotFound) << "answered from the folder moved aside";
    ASSERT_EQ(Stat(folder, &after), kDosOk);
    EXPECT_TRUE(after.IsDirectory);
    EXPECT_NE(after.Inode, before.Inode) << "the folder's state from the first operation";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, OneOperationTest,
                         ::testing::Values(SwapCase{"A", false}, SwapCase{"A", true},
                                           SwapCase{"A/B", false}, SwapCase{"A/B", true}));

class OwnChangesInOneOperationTest : public testing::TempDriveTest {};

// The folder's times are set far back first, so that any change made in
// it shows in its state whatever the host's timestamp step.
TEST_F(OwnChangesInOneOperationTest, AreSeenByTheLooksThatFollowThem) {
  MakeFolder("MAILOUT/X/Y");
  WriteFile("MAILOUT/X/Y/OLD", "old");
  for (const char* folder : {"MAILOUT/X", "MAILOUT/X/Y"}) {
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host(folder).c_str(), long_ago, 0), 0);
  }
  const FileOps& ops = ActiveFileOps();
  const std::string y = Host("MAILOUT/X/Y");
  const std::string made = y + "/MADE", old = y + "/OLD", renamed = y + "/NEW";
  OneOperation one;
  HostFileInfo folder, entry;
  ASSERT_EQ(ops.Stat(y.c_str(), &folder), kDosOk);
  const int64_t untouched = folder.ModifiedNs;
  ASSERT_EQ(ops.LinkStat(made.c_str(), &entry), kDosFileNotFound);
  int handle = -1;
  ASSERT_EQ(ops.Open(made.c_str(), kOpenCreate, &handle), kDosOk);
  ASSERT_EQ(ops.Write(handle, "12345", 5), kDosOk);
  ASSERT_EQ(ops.Close(handle), kDosOk);
  ASSERT_EQ(ops.LinkStat(made.c_str(), &entry), kDosOk) << "the file made is not seen";
  FileIdentity identity;
  ASSERT_EQ(ops.Identify(made.c_str(), &identity), kDosOk);
  EXPECT_EQ(identity.Size, 5) << "the bytes written are not seen";
  ASSERT_EQ(ops.Stat(y.c_str(), &folder), kDosOk);
  EXPECT_NE(folder.ModifiedNs, untouched) << "the folder's state before the file was made";
  ASSERT_EQ(ops.LinkStat(old.c_str(), &entry), kDosOk);
  ASSERT_EQ(ops.DosRename(old.c_str(), renamed.c_str()), kDosOk);
  EXPECT_EQ(ops.LinkStat(old.c_str(), &entry), kDosFileNotFound);
  EXPECT_EQ(ops.LinkStat(renamed.c_str(), &entry), kDosOk);
  ASSERT_EQ(ops.DosErase(renamed.c_str()), kDosOk);
  EXPECT_EQ(ops.LinkStat(renamed.c_str(), &entry), kDosFileNotFound);
  ASSERT_EQ(ops.MakeDir((y + "/SUB").c_str()), kDosOk);
  ASSERT_EQ(ops.Stat((y + "/SUB").c_str(), &entry), kDosOk);
  EXPECT_TRUE(entry.IsDirectory);
  ASSERT_EQ(ops.RemoveDir((y + "/SUB").c_str()), kDosOk);
  EXPECT_EQ(ops.Stat((y + "/SUB").c_str(), &entry), kDosFileNotFound);
  ASSERT_EQ(ops.Stat(Host("MAILOUT/X").c_str(), &folder), kDosOk);
  EXPECT_EQ(folder.ModifiedNs, untouched) << "X itself was not changed";
}

// The DOS operations are one operation each: a work folder swapped for a
// link between the erase of a message and the rename that puts the new one
// in its place is refused by the rename, and nothing lands in the victim.
TEST_F(OwnChangesInOneOperationTest, ADosOperationAfterASwapMeetsTheLink) {
  MakeFolder("VICTIM");
  WriteFile("MAILOUT/X/MSG1.TXT", "message");
  WriteFile("MAILOUT/X/HOPWARD.$$$", "rewritten");
  ASSERT_EQ(EraseFile("C:\\MAILOUT\\X\\MSG1.TXT"), kDosOk);
  fs::rename(Host("MAILOUT/X"), Host("MAILOUT/ASIDE"));
  fs::create_symlink(Host("VICTIM"), Host("MAILOUT/X"));
  WriteFile("VICTIM/HOPWARD.$$$", "victim");
  EXPECT_NE(RenameFile("C:\\MAILOUT\\X\\HOPWARD.$$$", "C:\\MAILOUT\\X\\MSG1.TXT"), kDosOk);
  EXPECT_FALSE(fs::exists(Host("VICTIM/MSG1.TXT")));
  EXPECT_EQ(ReadFile("VICTIM/HOPWARD.$$$"), "victim");
  EXPECT_FALSE(fs::exists(Host("MAILOUT/ASIDE/MSG1.TXT")));
  EXPECT_EQ(ReadFile("MAILOUT/ASIDE/HOPWARD.$$$"), "rewritten");
}

// An entry another program makes between two operations is seen by the
// second, below the outbound folder (in a held folder, directly in it) and
// outside it, by the path as it stands, relative names too.
TEST_F(OwnChangesInOneOperationTest, AnEntryMadeBetweenTwoOperationsIsSeenByTheSecond) {
  MakeFolder("OUT");
  MakeFolder("MAILOUT/X");
  EnterFolder("OUT");
  const FileOps& ops = ActiveFileOps();
  for (const std::string& path :
       {Host("MAILOUT/X/F"), Host("MAILOUT/F"), Host("OUT/F"), std::string("./G")}) {
    SCOPED_TRACE(path);
    HostFileInfo info;
    {
      OneOperation first;
      ASSERT_EQ(ops.Stat(path.c_str(), &info), kDosFileNotFound);
      ASSERT_EQ(ops.LinkStat(path.c_str(), &info), kDosFileNotFound);
    }
    testing::WriteHostFile(path[0] == '.' ? Host("OUT/G") : path, "made by another program");
    {
      OneOperation second;
      EXPECT_EQ(ops.LinkStat(path.c_str(), &info), kDosOk) << "answered from the first operation";
      EXPECT_EQ(ops.Stat(path.c_str(), &info), kDosOk);
      ASSERT_EQ(ops.DosErase(path.c_str()), kDosOk);
      EXPECT_EQ(ops.Stat(path.c_str(), &info), kDosFileNotFound) << "the erase is not seen";
      int handle = -1;
      ASSERT_EQ(ops.Open(path.c_str(), kOpenCreate, &handle), kDosOk);
      ASSERT_EQ(ops.Close(handle), kDosOk);
      EXPECT_EQ(ops.LinkStat(path.c_str(), &info), kDosOk) << "the create is not seen";
    }
  }
}

}  // namespace
}  // namespace hpw
