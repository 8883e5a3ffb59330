// The archivers' last step when the walk named the bundle it read: the new
// archive takes the place of that very file only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_tool.h"
#include "bundle_swap.h"
#include "platform/file_identity.h"
#include "support/temp_drive.h"

namespace hpw::tool {
namespace {

namespace fs = std::filesystem;

// The environment is the channel between these tests and the functions they call: one variable
// names the bundle expected, the other the path where the new bundle's identity is to be reported.
class ExpectedBundleTest : public hpw::testing::TempDriveTest {
 protected:
  // The environment belongs to the process, so an identity left set would reach the next test run
  // in it; the test of a missing archive starts with neither variable set.
  void TearDown() override {
    unsetenv(kBundleIdentityVariable);
    unsetenv(kNewBundleVariable);
    TempDriveTest::TearDown();
  }

  FileIdentity IdentityOf(const std::string& relative) const {
    FileIdentity identity;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can't be used in a function that
    // returns a value. A failed call marks the test failed and the test goes on.
    EXPECT_EQ(PosixFileOps().Identify(Host(relative).c_str(), &identity), 0) << relative;
    return identity;
  }

  // The walk's word: this is the bundle as it read it.
  void Expect(const FileIdentity& identity) const {
    // The final 1 overwrites, so a loop can name a fresh bundle on each turn.
    setenv(kBundleIdentityVariable, IdentityText(identity).c_str(), 1);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order; sorted, the whole list can be compared at once,
    // and a leftover temporary file shows up as an extra name.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExpectedBundleTest, ReplacesTheFileThatWasReadAndReportsTheNewOne) {
  WriteFile("B0ABC.001", "old bundle");
  Expect(IdentityOf("B0ABC.001"));
  setenv(kNewBundleVariable, Host("REPORT").c_str(), 1);
  std::string bytes, why;
  ASSERT_TRUE(ReadArchiveFile(Host("B0ABC.001"), &bytes, &why)) << why;
  EXPECT_EQ(bytes, "old bundle");
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0ABC.001"), "new bundle", &why)) << why;
  EXPECT_EQ(ReadFile("B0ABC.001"), "new bundle");
  std::optional<FileIdentity> reported = ParseIdentityText(ReadFile("REPORT"));
  ASSERT_TRUE(reported.has_value()) << ReadFile("REPORT");
  // The identity is asked again after the replace, so a report that still described the old file
  // would not match.
  EXPECT_TRUE(SameFile(*reported, IdentityOf("B0ABC.001")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"B0ABC.001", "REPORT"}));
}

// What another program may do to the bundle between the walk's look at it
// and the archiver's replace; each must leave the bundle as that program
// left it, and no temporary file or report behind.
struct OtherProgramCase {
  const char* Label;
  // Runs after the identity was taken and before the replace.
  void (*Act)(const std::string& host_bundle);
  const char* Left;  // the bundle's bytes afterwards; nullptr: gone
};

// Grows the file from 10 bytes to 19 under the same inode. A failed ASSERT in these helpers leaves
// the helper only, not the test that called it.
void Append(const std::string& host) {
  int fd = open(host.c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(write(fd, " plus one", 9), 9);
  close(fd);
}
void Delete(const std::string& host) { fs::remove(host); }
// The name stays but another file stands behind it. The rename uses up the .NEW name, so the
// directory check still finds one file.
void PutNewOneInPlace(const std::string& host) {
  hpw::testing::WriteHostFile(host + ".NEW", "a new bundle");
  fs::rename(host + ".NEW", host);
}
void RewriteSameSize(const std::string& host) {
  // Same bytes count, same inode: only the time tells.
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 123}};
  int fd = open(host.c_str(), O_WRONLY);
  ASSERT_EQ(pwrite(fd, "OLD", 3, 0), 3);
  // Set after the write, which would itself stamp the current time. The fixed time differs from
  // the original even if the clock is too coarse to part two quick writes; UTIME_OMIT leaves the
  // access time alone.
  futimens(fd, later);
  close(fd);
}

TEST_F(ExpectedBundleTest, ABundleChangedGoneOrReplacedIsLeftAsTheOtherProgramLeftIt) {
  const OtherProgramCase cases[] = {
      {"appended to", Append, "old bundle plus one"},
      {"deleted", Delete, nullptr},
      {"replaced", PutNewOneInPlace, "a new bundle"},
      {"rewritten in place", RewriteSameSize, "OLD bundle"},
  };
  for (const OtherProgramCase& c : cases) {
    SCOPED_TRACE(c.Label);
    WriteFile("B0ABC.001", "old bundle");
    Expect(IdentityOf("B0ABC.001"));
    setenv(kNewBundleVariable, Host("REPORT").c_str(), 1);
    // Has to follow Expect: taken after the change, the identity would match the changed file and
    // there would be nothing to refuse.
    c.Act(Host("B0ABC.001"));
    std::string why;
    EXPECT_FALSE(ReplaceFileAtomically(Host("B0ABC.001"), "new archive", &why));
    EXPECT_FALSE(why.empty());
    if (c.Left == nullptr) {
      EXPECT_FALSE(Exists("B0ABC.001")) << "a bundle that was sent must not come back";
      // The report was asked for, so an empty directory also shows that a refused replace wrote
      // none.
      EXPECT_EQ(Names(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(ReadFile("B0ABC.001"), c.Left);
      EXPECT_EQ(Names(), std::vector<std::string>{"B0ABC.001"});
    }
    std::string bytes;
    // The old identity is still in the environment, so reading must refuse the changed file as
    // well. The deleted case has no file to try.
    if (c.Left != nullptr) {
      EXPECT_FALSE(ReadArchiveFile(Host("B0ABC.001"), &bytes, &why));
    }
    // Clears the way for the next case. Removing a file that is already gone returns false and
    // does not throw.
    fs::remove(Host("B0ABC.001"));
  }
}

TEST_F(ExpectedBundleTest, ABundleOpenForWritingElsewhereIsPutBack) {
  WriteFile("B0ABC.001", "old bundle");
  Expect(IdentityOf("B0ABC.001"));
  // A mailer that has opened the bundle to add to it would write into a
  // removed file once the new archive stood in its place.
  int writer = open(Host("B0ABC.001").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::string why;
  EXPECT_FALSE(ReplaceFileAtomically(Host("B0ABC.001"), "new archive", &why));
  EXPECT_NE(why.find("being written"), std::string::npos) << why;
  // The write goes to the inode opened before the replace was tried, at offset 0, turning "old
  // bundle" into "!ld bundle". Finding that text under the name proves the same file is back in
  // place.
  ASSERT_EQ(write(writer, "!", 1), 1);
  close(writer);
  EXPECT_EQ(ReadFile("B0ABC.001"), "!ld bundle");
  EXPECT_EQ(Names(), std::vector<std::string>{"B0ABC.001"});
}

TEST_F(ExpectedBundleTest, WithoutAWordFromTheWalkAMissingArchiveIsMade) {
  std::string why;
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0NEW.001"), "made", &why)) << why;
  EXPECT_EQ(ReadFile("B0NEW.001"), "made");
  // A value that can't be parsed must count as a refusal, not as no identity given; otherwise
  // "again" would be written.
  setenv(kBundleIdentityVariable, "no identity", 1);
  EXPECT_FALSE(ReplaceFileAtomically(Host("B0NEW.001"), "again", &why));
  EXPECT_EQ(ReadFile("B0NEW.001"), "made");
  std::string bytes;
  EXPECT_FALSE(ReadArchiveFile(Host("B0NEW.001"), &bytes, &why));
}

TEST_F(ExpectedBundleTest, OwnerGroupAndModeOfTheBundleAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFile("B0ABC.001", "old bundle");
  // The test runs as root here, so a new file that did not take over the owner would show 0
  // instead of 65534.
  ASSERT_EQ(chown(Host("B0ABC.001").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Host("B0ABC.001").c_str(), 0640), 0);
  Expect(IdentityOf("B0ABC.001"));
  std::string why;
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0ABC.001"), "new bundle", &why)) << why;
  struct stat info;
  ASSERT_EQ(stat(Host("B0ABC.001").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(IdentityTextTest, ReadsBackWhatItWritesAndRefusesAnythingElse) {
  FileIdentity identity;
  identity.Device = 2049;
  // Too large for 32 bits, so a narrowed field would not read back equal.
  identity.Inode = 1234567890123ULL;
  identity.Size = 4096;
  identity.ModifiedSeconds = 1766400000;
  identity.ModifiedNanoseconds = 999999999;
  std::optional<FileIdentity> back = ParseIdentityText(IdentityText(identity) + "\r\n");
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(SameFile(*back, identity));
  // Exactly five unsigned decimal fields pass: refused are no text, four or six fields, a minus
  // sign, letters, and a digit with a letter behind it.
  for (const char* bad : {"", "1 2 3 4", "1 2 3 4 5 6", "1 2 -3 4 5", "a b c d e", "1 2 3 4 5x"}) {
    EXPECT_FALSE(ParseIdentityText(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace hpw::tool
