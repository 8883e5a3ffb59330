/*
 * Tests the clearing away of a work folder named x that an earlier run left in the current folder.
 * Its files are erased by commands, nested work folders first, and the folders are then removed. A
 * link named x is taken away without touching what it points to. The return value tells whether a
 * work folder was tidied, and an optional second result tells of a removed link.
 */
#include "walk/tidy_work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "walk_fixture.h"

namespace hpw {
namespace {

class TidyWorkFolderTest : public WalkFixture {
 protected:
  void SetUp() override {
    WalkFixture::SetUp();
    MakeFolder("MAILOUT");
    // TidyWorkFolder is given no path, so the folder it works in has to be entered first.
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
  // The inner MSG2.TXT goes before the files of the outer folder, because a folder can be removed
  // only once it is empty. B0KEEP.001 lies beside x and is not touched.
  EXPECT_EQ(Commands(), "/c erase MSG2.TXT\n/c erase HOPWARD.$$$\n/c erase MSG1.TXT\n");
}

TEST_F(TidyWorkFolderTest, ALinkNamedXGoesAsALinkAndWhatItPointsToStays) {
  WriteFile("ELSEWHERE/PRECIOUS.TXT", "keep");
  std::filesystem::create_directory_symlink(Host("ELSEWHERE"), Host("MAILOUT/x"));
  // Asked before tidying, since afterwards the link is gone.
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
  // The link inside x was taken away without an erase command for PRECIOUS.TXT; the one command is
  // for the file of the work folder itself.
  EXPECT_EQ(Commands(), "/c erase MSG1.TXT\n");
}

// The caller reports a link it removed: told for a link only, not for no
// work folder, a plain file named x or a work folder tidied.
TEST_F(TidyWorkFolderTest, ALinkRemovedIsToldApartFromEveryOtherAnswer) {
  struct Case {
    const char* Event;
    std::function<void()> Make;
    bool Tidied;
    bool LinkRemoved;
  };
  const Case cases[] = {
      {"nothing named x", [] {}, false, false},
      {"a plain file named x", [this] { WriteFile("MAILOUT/X", "a plain file"); }, false, false},
      {"a work folder", [this] { WriteFile("MAILOUT/x/MSG1.TXT", "left over"); }, true, false},
      {"a link named x",
       [this] {
         WriteFile("ELSEWHERE/PRECIOUS.TXT", "keep");
         std::filesystem::create_directory_symlink(Host("ELSEWHERE"), Host("MAILOUT/x"));
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Event);
    // Upper and lower case are two names on a case-sensitive host, so both are cleared between
    // rounds. For a link, remove_all takes the link and leaves its target.
    std::filesystem::remove_all(Host("MAILOUT/X"));
    std::filesystem::remove_all(Host("MAILOUT/x"));
    c.Make();
    bool link_removed = false;
    EXPECT_EQ(TidyWorkFolder(run_, &link_removed), c.Tidied);
    EXPECT_EQ(link_removed, c.LinkRemoved);
    EXPECT_EQ(Exists("MAILOUT/X"), std::string(c.Event) == "a plain file named x");
    EXPECT_FALSE(Exists("MAILOUT/x")) << "no folder or link named x is left";
  }
  // The link's row is the last one, so the file exists by now and must have outlived the removal
  // of the link.
  EXPECT_EQ(ReadFile("ELSEWHERE/PRECIOUS.TXT"), "keep");
}

}  // namespace
}  // namespace hpw
