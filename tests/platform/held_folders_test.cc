// The file table holds the folders it reached below the outbound folder
// between its calls. What another program does to one of them between two
// calls is met at the second as the path leads now: a folder put in its
// place is the one used, a link put there is refused, at every depth; and
// however many folders a run goes through, only a few stay held.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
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

}  // namespace
}  // namespace hpw
