// The archivers' work on a bundle the walk named: the new archive takes the
// place of that very file only, an extractor reads it only while it is that
// file, and each says how it ended in the answer the walk asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bundle_replace.h"
#include "handoff/archiver_handoff.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "replace_with_bytes.h"
#include "support/temp_drive.h"

namespace hpw::tool {
namespace {

namespace fs = std::filesystem;

class ExpectedBundleTest : public hpw::testing::TempDriveTest {
 protected:
  void TearDown() override {
    unsetenv(handoff::kBundleIdentityVariable);
    unsetenv(handoff::kNewBundleVariable);
    TempDriveTest::TearDown();
  }

  FileIdentity IdentityOf(const std::string& relative) const {
    FileIdentity identity;
    EXPECT_EQ(PosixFileOps().Identify(Host(relative).c_str(), &identity), 0) << relative;
    return identity;
  }

  // The walk's word: this is the bundle as it read it.
  void Expect(const FileIdentity& identity) const {
    setenv(handoff::kBundleIdentityVariable, IdentityText(identity).c_str(), 1);
  }

  // The re-pack of B0ABC.001 with the hand-off the environment holds, as
  // an archiver's main reads it; *old_bytes gets what it read of the old.
  BundleOutcome Repack(std::string_view bytes, std::string* old_bytes = nullptr) const {
    return hpw::testing::ReplaceWithBytes(Host("B0ABC.001"), HandOffFromEnvironment(), bytes,
                                          old_bytes);
  }

  // An extractor's read of the bundle: answers the guard's outcome, and
  // whether the read ran.
  BundleOutcome Extract(const std::string& relative, bool* ran) const {
    *ran = false;
    return GuardedRead(Host(relative), HandOffFromEnvironment(), [&]() { *ran = true; });
  }

  // The answer in REPORT, read as the walk reads it.
  handoff::ArchiverOutcome Answer() const {
    if (!Exists("REPORT")) return handoff::ArchiverOutcome::kNone;
    return handoff::ParseOutcomeWord(ReadFile("REPORT"));
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExpectedBundleTest, ReplacesTheFileThatWasReadAndReportsTheNewOne) {
  WriteFile("B0ABC.001", "old bundle");
  Expect(IdentityOf("B0ABC.001"));
  setenv(handoff::kNewBundleVariable, Host("REPORT").c_str(), 1);
  std::string bytes;
  const BundleOutcome outcome = Repack("new bundle", &bytes);
  ASSERT_EQ(outcome.Outcome, handoff::ArchiverOutcome::kPlaced) << outcome.Why;
  EXPECT_EQ(bytes, "old bundle");
  EXPECT_EQ(ReadFile("B0ABC.001"), "new bundle");
  EXPECT_TRUE(SameIdentity(outcome.Bundle, IdentityOf("B0ABC.001")));
  std::optional<FileIdentity> reported = ParseIdentityText(ReadFile("REPORT"));
  ASSERT_TRUE(reported.has_value()) << ReadFile("REPORT");
  EXPECT_TRUE(SameIdentity(*reported, IdentityOf("B0ABC.001")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"B0ABC.001", "REPORT"}));
}

// What another program may do to the bundle between the walk's look at it
// and the archiver's replace; each must leave the bundle as that program
// left it, and no temporary file or report behind.
struct OtherProgramCase {
  const char* Label;
  void (*Act)(const std::string& host_bundle);
  const char* Left;  // the bundle's bytes afterwards; nullptr: gone
  handoff::ArchiverOutcome Answer;
};

void Append(const std::string& host) {
  int fd = open(host.c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(write(fd, " plus one", 9), 9);
  close(fd);
}
void Delete(const std::string& host) { fs::remove(host); }
void PutNewOneInPlace(const std::string& host) {
  hpw::testing::WriteHostFile(host + ".NEW", "a new bundle");
  fs::rename(host + ".NEW", host);
}
void RewriteSameSize(const std::string& host) {
  // Same bytes count, same inode: only the time tells.
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 123}};
  int fd = open(host.c_str(), O_WRONLY);
  ASSERT_EQ(pwrite(fd, "OLD", 3, 0), 3);
  futimens(fd, later);
  close(fd);
}

TEST_F(ExpectedBundleTest, ABundleChangedGoneOrReplacedIsLeftAsTheOtherProgramLeftIt) {
  const OtherProgramCase cases[] = {
      {"appended to", Append, "old bundle plus one", handoff::ArchiverOutcome::kChanged},
      {"deleted", Delete, nullptr, handoff::ArchiverOutcome::kGone},
      {"replaced", PutNewOneInPlace, "a new bundle", handoff::ArchiverOutcome::kChanged},
      {"rewritten in place", RewriteSameSize, "OLD bundle", handoff::ArchiverOutcome::kChanged},
  };
  for (const OtherProgramCase& c : cases) {
    SCOPED_TRACE(c.Label);
    WriteFile("B0ABC.001", "old bundle");
    Expect(IdentityOf("B0ABC.001"));
    setenv(handoff::kNewBundleVariable, Host("REPORT").c_str(), 1);
    c.Act(Host("B0ABC.001"));
    const BundleOutcome outcome = Repack("new archive");
    EXPECT_EQ(outcome.Outcome, c.Answer) << outcome.Why;
    EXPECT_FALSE(outcome.Why.empty());
    EXPECT_EQ(Answer(), c.Answer) << ReadFile("REPORT");
    if (c.Left == nullptr) {
      EXPECT_FALSE(Exists("B0ABC.001")) << "a bundle that was sent must not come back";
      EXPECT_EQ(Names(), std::vector<std::string>{"REPORT"});
    } else {
      EXPECT_EQ(ReadFile("B0ABC.001"), c.Left);
      EXPECT_EQ(Names(), (std::vector<std::string>{"B0ABC.001", "REPORT"}));
    }
    bool ran = false;
    EXPECT_EQ(Extract("B0ABC.001", &ran).Outcome, c.Answer);
    EXPECT_FALSE(ran) << "an extractor must not read another file than the walk's";
    fs::remove(Host("B0ABC.001"));
    fs::remove(Host("REPORT"));
  }
}

TEST_F(ExpectedBundleTest, ABundleOpenForWritingElsewhereIsPutBack) {
  WriteFile("B0ABC.001", "old bundle");
  Expect(IdentityOf("B0ABC.001"));
  // A mailer that has opened the bundle to add to it would write into a
  // removed file once the new archive stood in its place.
  int writer = open(Host("B0ABC.001").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  setenv(handoff::kNewBundleVariable, Host("REPORT").c_str(), 1);
  const BundleOutcome outcome = Repack("new archive");
  EXPECT_EQ(outcome.Outcome, handoff::ArchiverOutcome::kOpenForWriting);
  EXPECT_NE(outcome.Why.find("being written"), std::string::npos) << outcome.Why;
  EXPECT_EQ(Answer(), handoff::ArchiverOutcome::kOpenForWriting);
  fs::remove(Host("REPORT"));
  ASSERT_EQ(write(writer, "!", 1), 1);
  close(writer);
  EXPECT_EQ(ReadFile("B0ABC.001"), "!ld bundle");
  EXPECT_EQ(Names(), std::vector<std::string>{"B0ABC.001"});
}

TEST_F(ExpectedBundleTest, WithoutAWordFromTheWalkAMissingArchiveIsMade) {
  auto repack = [&](std::string_view bytes) {
    return hpw::testing::ReplaceWithBytes(Host("B0NEW.001"), HandOffFromEnvironment(), bytes);
  };
  BundleOutcome outcome = repack("made");
  ASSERT_EQ(outcome.Outcome, handoff::ArchiverOutcome::kPlaced) << outcome.Why;
  EXPECT_EQ(ReadFile("B0NEW.001"), "made");
  setenv(handoff::kBundleIdentityVariable, "no identity", 1);
  outcome = repack("again");
  EXPECT_EQ(outcome.Outcome, handoff::ArchiverOutcome::kFailed);
  EXPECT_EQ(ReadFile("B0NEW.001"), "made");
  bool ran = false;
  EXPECT_EQ(Extract("B0NEW.001", &ran).Outcome, handoff::ArchiverOutcome::kFailed);
  EXPECT_FALSE(ran);
}

TEST_F(ExpectedBundleTest, OwnerGroupAndModeOfTheBundleAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFile("B0ABC.001", "old bundle");
  ASSERT_EQ(chown(Host("B0ABC.001").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Host("B0ABC.001").c_str(), 0640), 0);
  Expect(IdentityOf("B0ABC.001"));
  const BundleOutcome outcome = Repack("new bundle");
  ASSERT_EQ(outcome.Outcome, handoff::ArchiverOutcome::kPlaced) << outcome.Why;
  struct stat info;
  ASSERT_EQ(stat(Host("B0ABC.001").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(IdentityTextTest, ReadsBackWhatItWritesAndRefusesAnythingElse) {
  FileIdentity identity;
  identity.Device = 2049;
  identity.Inode = 1234567890123ULL;
  identity.Size = 4096;
  identity.ModifiedSeconds = 1766400000;
  identity.ModifiedNanoseconds = 999999999;
  std::optional<FileIdentity> back = ParseIdentityText(IdentityText(identity) + "\r\n");
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(SameIdentity(*back, identity));
  for (const char* bad : {"", "1 2 3 4", "1 2 3 4 5 6", "1 2 -3 4 5", "a b c d e", "1 2 3 4 5x"}) {
    EXPECT_FALSE(ParseIdentityText(bad).has_value()) << bad;
  }
}

// ---- A failed host call during a guarded replace -------------------------

class GuardedReplaceFaultTest : public ExpectedBundleTest {
 protected:
  void TearDown() override {
    ClearFaults();
    ExpectedBundleTest::TearDown();
  }

  // A fresh bundle as the walk read it, and the report the walk asks for.
  void FreshBundle() {
    for (const std::string& name : Names()) fs::remove(Host(name));
    WriteFile("B0ABC.001", kOld);
    Expect(IdentityOf("B0ABC.001"));
    setenv(handoff::kNewBundleVariable, Host("REPORT").c_str(), 1);
  }

  // Reads the bundle and replaces it with the nth call of the kind failing;
  // answers whether the fault struck at all, *ok and *why as the archiver
  // saw them.
  bool ReplaceWithFault(FileOpKind kind, int nth, bool* ok, std::string* why) {
    FreshBundle();
    InjectFault(kind, nth, kDosAccessDenied);
    std::string bytes;
    const BundleOutcome outcome = Repack(kNew, &bytes);
    *why = outcome.Why;
    *ok = outcome.Outcome == handoff::ArchiverOutcome::kPlaced && bytes == kOld;
    const bool struck = ArmedFaultCount() == 0;
    ClearFaults();
    return struck;
  }

  static constexpr char kOld[] = "PK old bundle";
  static constexpr char kNew[] = "PK new bundle";
};

struct GuardedFaultCase {
  FileOpKind Kind;
  const char* Label;
  bool MayStopTheReplace;  // else the call only helps and the replace goes on
};

TEST_F(GuardedReplaceFaultTest, EveryFailedCallLeavesTheOldBundleOrPutsTheNewOneAndReportsIt) {
  const GuardedFaultCase cases[] = {
      {kOpOpenNoFollow, "open without following a link", true},
      {kOpHandleStat, "identity of an open file", true},
      {kOpCreateNew, "new temporary or report", true},
      {kOpExchange, "exchange", true},
      {kOpSetOwner, "owner", true},
      {kOpSetMark, "mark", false},
      {kOpCreateUnnamed, "unnamed temporary, made under a name then", false},
      {kOpLinkOpen, "name of the temporary, made under a name then", false},
      {kOpLease, "lease", false},
  };
  for (const GuardedFaultCase& c : cases) {
    int struck = 0, stopped = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(c.Label) + ", call " + std::to_string(nth));
      bool ok = false;
      std::string why;
      if (!ReplaceWithFault(c.Kind, nth, &ok, &why)) break;
      ++struck;
      std::vector<std::string> left = Names();
      if (ok) {
        EXPECT_EQ(ReadFile("B0ABC.001"), kNew);
        std::optional<FileIdentity> reported = ParseIdentityText(ReadFile("REPORT"));
        ASSERT_TRUE(reported.has_value());
        EXPECT_TRUE(SameIdentity(*reported, IdentityOf("B0ABC.001")));
        EXPECT_EQ(left, (std::vector<std::string>{"B0ABC.001", "REPORT"}));
        continue;
      }
      ++stopped;
      EXPECT_FALSE(why.empty());
      ASSERT_EQ(ReadFile("B0ABC.001"), kOld) << "the old bundle changed: " << why;
      // The answer says it failed, or there is none (which the walk takes
      // for a failure); never the identity of a file not in place.
      const handoff::ArchiverOutcome answer = Answer();
      EXPECT_NE(answer, handoff::ArchiverOutcome::kPlaced) << ReadFile("REPORT");
      left.erase(std::remove(left.begin(), left.end(), "REPORT"), left.end());
      // A temporary file whose identity cannot be asked is not removed
      // blindly; the next re-pack clears it by its mark.
      if (c.Kind == kOpHandleStat)
        left.erase(std::remove(left.begin(), left.end(), "HPWPACK.$$$"), left.end());
      EXPECT_EQ(left, std::vector<std::string>{"B0ABC.001"}) << why;
    }
    EXPECT_GT(struck, 0) << c.Label << ": a guarded replace makes calls of this kind";
    if (c.MayStopTheReplace) {
      EXPECT_GT(stopped, 0) << c.Label << ": no failed call stopped the replace";
    } else {
      EXPECT_EQ(stopped, 0) << c.Label << ": a failed call stopped the replace";
    }
  }
}

TEST_F(GuardedReplaceFaultTest, AStaleTemporaryWhoseMarkCannotBeReadIsLeftAndAnotherNameUsed) {
  for (bool mark_readable : {true, false}) {
    SCOPED_TRACE(mark_readable ? "mark read" : "mark read fails");
    FreshBundle();
    int stale = open(Host("HPWPACK.$$$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(stale, 0);
    ASSERT_TRUE(MarkAsOurTemporary(stale)) << "the file system keeps no extended attributes";
    close(stale);
    if (!mark_readable) InjectFault(kOpReadMark, 1, kDosAccessDenied);
    const BundleOutcome outcome = Repack(kNew);
    ASSERT_EQ(outcome.Outcome, handoff::ArchiverOutcome::kPlaced) << outcome.Why;
    EXPECT_EQ(ArmedFaultCount(), 0) << "the mark was not read through the table";
    ClearFaults();
    EXPECT_EQ(ReadFile("B0ABC.001"), kNew);
    std::vector<std::string> expected = {"B0ABC.001", "REPORT"};
    if (!mark_readable) expected.insert(expected.begin() + 1, "HPWPACK.$$$");
    EXPECT_EQ(Names(), expected);
  }
}

// While the new archive is written, the one temporary file beside the
// bundle is HPWPACK.$$$ with the archivers' mark, made without a name or
// (where the file system makes no such files) under a name of its own
// first; without a mark it never bears that name.
TEST_F(GuardedReplaceFaultTest, TheTemporaryFileBearsItsNameOnlyWithItsMark) {
  struct MarkCase {
    const char* Label;
    FileOpKind Failing;  // kOpKindCount: none
    bool FixedName;
  };
  const MarkCase cases[] = {
      {"made without a name", kOpKindCount, true},
      {"made under a name", kOpCreateUnnamed, true},
      {"no mark kept", kOpSetMark, false},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.Label);
    FreshBundle();
    if (c.Failing != kOpKindCount) InjectFault(c.Failing, 1, kDosAccessDenied);
    std::vector<std::string> seen;
    bool marked = false;
    const BundleOutcome outcome =
        ReplaceBundle(Host("B0ABC.001"), HandOffFromEnvironment(),
                      [&](const OldArchive&, const NewArchive& out, std::string* why) {
                        seen = Names();
                        int fd = open(out.HostPath.c_str(), O_RDONLY);
                        marked = fd >= 0 && IsMarkedOurTemporary(fd);
                        if (fd >= 0) close(fd);
                        return WriteToArchive(out, kNew, why);
                      });
    ClearFaults();
    ASSERT_EQ(outcome.Outcome, handoff::ArchiverOutcome::kPlaced) << outcome.Why;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "B0ABC.001");
    EXPECT_EQ(seen[1] == "HPWPACK.$$$", c.FixedName) << seen[1];
    EXPECT_EQ(marked, c.FixedName);
    EXPECT_EQ(ReadFile("B0ABC.001"), kNew);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B0ABC.001", "REPORT"}));
  }
}

}  // namespace
}  // namespace hpw::tool
