#include "walk/tidy_work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "walk_fixture.h"

namespace hpw {
namespace {

class TidyWorkFolderTest : public WalkFixture {
 protected:
  void SetUp() override {
    WalkFixture::SetUp();
    MakeFolder("MAILOUT");
    EnterFolder("MAILOUT");
  }
};

TEST_F(TidyWorkFolderTest, NothingToTidy) {
  EXPECT_FALSE(TidyWorkFolder(run_));
  WriteFile("MAILOUT/X", "a plain file named x");
  EXPECT_FALSE(TidyWorkFolder(run_));
  EXPECT_EQ(Commands(), "");
}

TEST_F(TidyWorkFolderTest, EmptyWorkFolderIsRemovedWithoutCommands) {
  MakeFolder("MAILOUT/x");
  EXPECT_TRUE(TidyWorkFolder(run_));
  EXPECT_FALSE(Exists("MAILOUT/x"));
  EXPECT_EQ(Commands(), "");
}

TEST_F(TidyWorkFolderTest, NestedWorkFoldersGoInnerFirst) {
  WriteFile("MAILOUT/x/MSG1.TXT", "outer");
  WriteFile("MAILOUT/x/HOPWARD.$$$", "half written");
  WriteFile("MAILOUT/x/x/MSG2.TXT", "inner");
  WriteFile("MAILOUT/B0KEEP.001", "stays");
  EXPECT_TRUE(TidyWorkFolder(run_));
  EXPECT_FALSE(Exists("MAILOUT/x"));
  EXPECT_TRUE(Exists("MAILOUT/B0KEEP.001"));
  EXPECT_EQ(Commands(), "/c erase MSG2.TXT\n/c erase HOPWARD.$$$\n/c erase MSG1.TXT\n");
}

TEST_F(TidyWorkFolderTest, ALinkNamedXGoesAsALinkAndWhatItPointsToStays) {
  WriteFile("ELSEWHERE/PRECIOUS.TXT", "keep");
  std::filesystem::create_directory_symlink(Host("ELSEWHERE"), Host("MAILOUT/x"));
  EXPECT_TRUE(WorkFolderIsLink());
  EXPECT_FALSE(TidyWorkFolder(run_)) << "a link is no work folder left by a run";
  EXPECT_FALSE(Exists("MAILOUT/x"));
  EXPECT_EQ(ReadFile("ELSEWHERE/PRECIOUS.TXT"), "keep");
  // Inside a left-over work folder too.
  WriteFile("MAILOUT/x/MSG1.TXT", "left over");
  std::filesystem::create_directory_symlink(Host("ELSEWHERE"), Host("MAILOUT/x/x"));
  EXPECT_TRUE(TidyWorkFolder(run_));
  EXPECT_FALSE(Exists("MAILOUT/x"));
  EXPECT_EQ(ReadFile("ELSEWHERE/PRECIOUS.TXT"), "keep");
  EXPECT_EQ(Commands(), "/c erase MSG1.TXT\n");
}

}  // namespace
}  // namespace hpw
