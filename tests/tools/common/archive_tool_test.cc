/*
 * Exercises the archive tools' file handling on a temporary drive: turning stored names into DOS
 * names, writing members, gathering and deleting sources, and replacing bundles. The file tests
 * set up a folder, make a call and then compare contents, often with a listing of the whole
 * folder, so that a stray temporary file shows up as well as a wrong result. The fault tests first
 * arm a failure of one kind of host call and check that the old state survives or a fallback is
 * taken. Armed faults are state shared by the process, so they are disarmed between cases and
 * again when a test ends.
 */
#include "common/archive_path.h"
#include "common/bundle_replace.h"
#include "common/member_file.h"
#include "common/member_name.h"
#include "common/source_files.h"
#include "common/whole_file.h"
#include "replace_with_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/dos_error.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "support/temp_drive.h"

namespace hpw::tool {
namespace {

using hpw::testing::TempDriveTest;

// A re-pack run by hand: no bundle named by the walk, no answer asked for.
bool ReplaceByHand(const std::string& host_target, std::string_view bytes, std::string* why) {
  // The reason is copied out whatever the outcome, so a caller may print it without asking first
  // whether the replace succeeded.
  const BundleOutcome outcome = testing::ReplaceWithBytes(host_target, BundleHandOff{}, bytes);
  *why = outcome.Why;
  return testing::Succeeded(outcome);
}

struct NameCase {
  const char* Stored;
  const char* Expected;  // nullptr: refused
};

// The folder part is cut at the last slash, backslash or colon, even when they are mixed, and what
// remains must fit eight and three characters. TOOLONGNAME has eleven and TEXT four, so both are
// refused rather than shortened, and "../" leaves no name at all.
TEST(MemberDosNameTest, StripsPathsFoldsCaseAndRefusesWhatDosCannotName) {
  const NameCase cases[] = {
      {"MSG1.TXT", "MSG1.TXT"},
      {"msg1.txt", "MSG1.TXT"},
      {"../../EVIL", "EVIL"},
      {"/ETC/X", "X"},
      {"C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"C:AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"dir\\sub/B0ABC.001", "B0ABC.001"},
      {"*.*", nullptr},
      {"A>B.TXT", nullptr},
      {"TOOLONGNAME.TXT", nullptr},
      {"NAME.TEXT", nullptr},
      {"..", nullptr},
      {"../", nullptr},
      {"", nullptr},
      {"TWO WORDS", nullptr},
  };
  for (const NameCase& c : cases) {
    std::optional<std::string> got = MemberDosName(c.Stored);
    if (c.Expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.Stored << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(refused)"), c.Expected) << c.Stored;
    }
  }
}

// Names are compared after folding: "a/x" and "b\X" both become X and so clash, though neither the
// folder nor the case agrees. A bare "dir/" has no name left and clashes with nothing.
TEST(SharedDosNamesTest, NamesSeveralMembersFoldTo) {
  EXPECT_EQ(
      SharedDosNames({"MSG1.TXT", "msg1.txt", "MSG2.TXT", "a/x", "b\\X", "../../evil!name.txt"}),
      (std::set<std::string>{"MSG1.TXT", "X"}));
  EXPECT_EQ(SharedDosNames({"MSG1.TXT", "MSG2.TXT", "dir/", "dir/MSG3.TXT"}),
            std::set<std::string>{});
}

// G0ABC.002 fits only the last of the three specs, so the search has to go on past the ones that
// fail.
TEST(MatchesAnySpecTest, EmptyListMatchesAllOtherwiseAnySpec) {
  std::vector<std::string> mail = {"M*.*", "B*.*", "G*.*"};
  EXPECT_TRUE(MatchesAnySpec("README", {}));
  EXPECT_TRUE(MatchesAnySpec("MSG1.TXT", mail));
  EXPECT_TRUE(MatchesAnySpec("G0ABC.002", mail));
  EXPECT_FALSE(MatchesAnySpec("README.TXT", mail));
  EXPECT_FALSE(MatchesAnySpec("TXT", mail));
}

class ArchiveToolFileTest : public TempDriveTest {
 protected:
  // A fault still armed would strike in whichever test comes next, so it is cleared before the
  // drive is taken down.
  void TearDown() override {
    ClearFaults();
    TempDriveTest::TearDown();
  }
};

// A file that cannot be examined gives 0, which fails a comparison with any real time.
time_t ModificationTime(const std::string& host_path) {
  struct stat info;
  return stat(host_path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// Uses lstat because stat would follow the link and describe its target; a link that leads nowhere
// counts too.
bool IsSymlink(const std::string& host_path) {
  struct stat info;
  return lstat(host_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST_F(ArchiveToolFileTest, WriteMemberFileSetsBytesAndDosTime) {
  uint32_t packed = PackDosDateTime(1700000000);
  std::string why;
  // The length 5 is needed: without it the string would end at the zero byte and the test would no
  // longer cover binary content.
  ASSERT_TRUE(WriteMemberFile("MSG1.TXT", std::string("a\0b\r\n", 5), packed, &why)) << why;
  EXPECT_EQ(ReadFile("MSG1.TXT"), std::string("a\0b\r\n", 5));
  // Compared with the unpacked DOS time and not with the original seconds, since DOS times count
  // in steps of two seconds.
  EXPECT_EQ(ModificationTime(Host("MSG1.TXT")), UnpackDosDateTime(packed));
}

// The link itself has to be replaced by a plain file; writing through it would overwrite the file
// outside.
TEST_F(ArchiveToolFileTest, WriteMemberFileReplacesPlantedSymlinkWithoutFollowingIt) {
  WriteFile("OUTSIDE/VICTIM", "precious");
  ASSERT_EQ(symlink(Host("OUTSIDE/VICTIM").c_str(), Host("MSG1.TXT").c_str()), 0);
  std::string why;
  ASSERT_TRUE(WriteMemberFile("MSG1.TXT", "new", PackDosDateTime(time(nullptr)), &why)) << why;
  EXPECT_EQ(ReadFile("OUTSIDE/VICTIM"), "precious");
  EXPECT_FALSE(IsSymlink(Host("MSG1.TXT")));
  EXPECT_EQ(ReadFile("MSG1.TXT"), "new");
}

// Every entry of a host folder, hidden ones included.
std::vector<std::string> FolderEntries(const std::string& host_folder) {
  std::vector<std::string> names;
  // With an error code the iterator does not throw for a folder that cannot be opened: the list is
  // just empty. The names are sorted below because a directory has no fixed order.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(host_folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ArchiveToolFileTest, WriteMemberFileReplacesFileOfOtherCaseAndLeavesNoTemporary) {
  WriteFile("msg1.txt", "old");
  std::string why;
  ASSERT_TRUE(WriteMemberFile("MSG1.TXT", "new", PackDosDateTime(time(nullptr)), &why)) << why;
  EXPECT_EQ(ReadFile("msg1.txt"), "new");
  // One listing proves two things: the old spelling was kept, with no MSG1.TXT beside it, and no
  // temporary file was left.
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"msg1.txt"});
}

// Of the spellings that fold to the member's name, the one a directory
// search shows is written: the upper-case one when it is there, else the
// smallest; the others stay as they were.
TEST_F(ArchiveToolFileTest, WriteMemberFileWritesTheSpellingTheSearchShows) {
  // Before must be in sorted order, capitals ahead of small letters, because it is compared
  // directly with the sorted folder listing.
  struct Case {
    std::vector<std::string> Before;
    std::string Written;
  };
  const Case cases[] = {
      {{}, "MSG1.TXT"},
      {{"msg1.txt"}, "msg1.txt"},
      {{"MSG1.TXT", "msg1.txt"}, "MSG1.TXT"},
      {{"Msg1.txt", "msg1.txt"}, "Msg1.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    // Empties the folder so that no spelling from the case before takes part in this one.
    for (const std::string& name : FolderEntries(root_)) std::filesystem::remove(Host(name));
    for (const std::string& name : c.Before) WriteFile(name, "old " + name);
    std::string why;
    ASSERT_TRUE(WriteMemberFile("MSG1.TXT", "new", PackDosDateTime(time(nullptr)), &why)) << why;
    std::vector<std::string> after = c.Before;
    if (after.empty()) after.push_back("MSG1.TXT");
    EXPECT_EQ(FolderEntries(root_), after);
    // Every file but the chosen one must still hold its own old text, which includes its name so
    // that a mix-up of two spellings would show.
    for (const std::string& name : after)
      EXPECT_EQ(ReadFile(name), name == c.Written ? "new" : "old " + name) << name;
  }
}

TEST_F(ArchiveToolFileTest, WriteMemberFileRefusesNamesThatLeaveTheFolder) {
  MakeFolder("SUB");
  // Working one folder below the root makes an escape through ".." visible: the file would appear
  // in the root's listing.
  EnterFolder("SUB");
  std::string why;
  for (const char* name : {"../EVIL", "/tmp/EVIL", "..\\EVIL", "A>B", ""}) {
    EXPECT_FALSE(WriteMemberFile(name, "x", 0, &why)) << name;
  }
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"SUB"});
  EXPECT_TRUE(FolderEntries(Host("SUB")).empty());
}

// A file cannot be renamed over a folder, so the write fails late, when a temporary file may
// already exist; the listing shows that it was removed.
TEST_F(ArchiveToolFileTest, WriteMemberFileOverAFolderFailsAndLeavesNoTemporary) {
  MakeFolder("MSG1.TXT");
  std::string why;
  EXPECT_FALSE(WriteMemberFile("MSG1.TXT", "x", 0, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"MSG1.TXT"});
}

TEST_F(ArchiveToolFileTest, CollectSourceFilesExpandsSpecsWithFolders) {
  WriteFile("X/MSG1.TXT", "1");
  WriteFile("X/B0ABC.001", "2");
  WriteFile("X/not-dos-name.text", "3");
  MakeFolder("X/SUB");
  std::vector<SourceFile> files;
  std::string why;
  // The spec's small x finds the folder X. The subfolder and the name that does not fit DOS are
  // passed over without an error, and the files come back sorted by name, not in the order they
  // were written.
  ASSERT_TRUE(CollectSourceFiles({"x\\*.*"}, &files, &why)) << why;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].DosName, "B0ABC.001");
  EXPECT_EQ(files[1].DosName, "MSG1.TXT");
  EXPECT_EQ(testing::ReadHostFile(files[1].HostPath), "1");
  // Halving drops the odd second that a DOS time cannot hold: 101 and 100 both give 50.
  EXPECT_EQ(UnpackDosDateTime(files[1].DosDateTime) / 2, ModificationTime(Host("X/MSG1.TXT")) / 2);
}

TEST_F(ArchiveToolFileTest, CollectSourceFilesNamesEachFileOnceAndFailsOnMissingFolder) {
  WriteFile("X/MSG1.TXT", "1");
  std::vector<SourceFile> files;
  std::string why;
  // The second spec finds a file the first one already gave, and the third finds none in a folder
  // that exists; neither is an error. Only a missing folder is, as checked below.
  ASSERT_TRUE(CollectSourceFiles({"X\\*.*", "x\\msg1.txt", "X\\*.NONE"}, &files, &why)) << why;
  EXPECT_EQ(files.size(), 1u);
  EXPECT_FALSE(CollectSourceFiles({"NOWHERE\\*.*"}, &files, &why));
  EXPECT_FALSE(why.empty());
}

// The DOS name carries no folder, so A\MSG1.TXT and B\MSG1.TXT would become the same member. The
// reason has to name the clash.
TEST_F(ArchiveToolFileTest, CollectSourceFilesRefusesTwoFilesOfOneName) {
  WriteFile("A/MSG1.TXT", "1");
  WriteFile("B/MSG1.TXT", "2");
  std::vector<SourceFile> files;
  std::string why;
  EXPECT_FALSE(CollectSourceFiles({"A\\*.*", "B\\*.*"}, &files, &why));
  EXPECT_NE(why.find("MSG1.TXT"), std::string::npos) << why;
}

TEST_F(ArchiveToolFileTest, ResolveArchivePathNamesNewArchivesInUpperCase) {
  WriteFile("MAILOUT/b0abc.001", "zip");
  std::string host, why;
  // With true the archive must exist already, and the existing file is found in spite of its small
  // letters. With false a new name is allowed, but its folder still has to exist.
  ASSERT_TRUE(ResolveArchivePath("\\MAILOUT\\B0ABC.001", true, &host, &why)) << why;
  EXPECT_EQ(testing::ReadHostFile(host), "zip");
  ASSERT_TRUE(ResolveArchivePath("mailout\\b0new.002", false, &host, &why)) << why;
  // The name is nine characters long, so this takes just the last part of the path.
  EXPECT_EQ(host.substr(host.size() - 9), "B0NEW.002");
  EXPECT_FALSE(ResolveArchivePath("mailout\\b0new.002", true, &host, &why));
  EXPECT_FALSE(ResolveArchivePath("NOWHERE\\B0NEW.002", false, &host, &why));
}

TEST_F(ArchiveToolFileTest, ReplaceBundleReplacesOrLeavesTargetAlone) {
  WriteFile("B0ABC.001", "old");
  // An unusual mode, so that a replacement made with default permissions would be noticed.
  chmod(Host("B0ABC.001").c_str(), 0640);
  std::string why;
  ASSERT_TRUE(ReplaceByHand(Host("B0ABC.001"), "new bytes", &why)) << why;
  EXPECT_EQ(ReadFile("B0ABC.001"), "new bytes");
  struct stat info;
  ASSERT_EQ(stat(Host("B0ABC.001").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // What a killed replace left, marked as ours, is cleared; a link planted
  // there is not followed, and the sysop's own file of that name stays.
  int stale = open(Host("HPWPACK.$$$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(stale, 0);
  // The mark is what tells our leftovers from someone else's file. Without it the stale file would
  // rightly be kept and the check below would fail for another reason.
  ASSERT_TRUE(MarkAsOurTemporary(stale)) << "the file system keeps no extended attributes";
  close(stale);
  ASSERT_TRUE(ReplaceByHand(Host("B0ABC.001"), "newer", &why)) << why;
  EXPECT_FALSE(Exists("HPWPACK.$$$"));
  // The link's target does not exist, so following the link would create ELSEWHERE, which is
  // checked for afterwards.
  symlink(Host("ELSEWHERE").c_str(), Host("HPWPACK.$$$").c_str());
  WriteFile("B0XYZ.001", "old");
  ASSERT_TRUE(ReplaceByHand(Host("B0XYZ.001"), "new", &why)) << why;
  EXPECT_EQ(ReadFile("B0ABC.001"), "newer");
  EXPECT_EQ(ReadFile("B0XYZ.001"), "new");
  EXPECT_FALSE(Exists("ELSEWHERE"));
  EXPECT_TRUE(IsSymlink(Host("HPWPACK.$$$")));
  std::filesystem::remove(Host("HPWPACK.$$$"));
  // The same name without the mark: it must survive, and the replace must still succeed by other
  // means.
  WriteFile("HPWPACK.$$$", "the sysop's own");
  ASSERT_TRUE(ReplaceByHand(Host("B0XYZ.001"), "newer", &why)) << why;
  EXPECT_EQ(ReadFile("HPWPACK.$$$"), "the sysop's own");
  // One that another archiver is writing right now is not taken over.
  std::filesystem::remove(Host("HPWPACK.$$$"));
  WriteFile("HPWPACK.$$$", "being written");
  // The lock belongs to this open descriptor and holds until it is closed, so it must stay open
  // during the replace. The file carries the mark as well, which leaves the lock as the only sign
  // that it is in use.
  int busy = open(Host("HPWPACK.$$$").c_str(), O_RDONLY);
  ASSERT_TRUE(MarkAsOurTemporary(busy));
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(ReplaceByHand(Host("B0XYZ.001"), "newest", &why)) << why;
  EXPECT_EQ(ReadFile("B0XYZ.001"), "newest");
  EXPECT_EQ(ReadFile("HPWPACK.$$$"), "being written");
  close(busy);
  std::filesystem::remove(Host("HPWPACK.$$$"));
  std::filesystem::remove(Host("B0XYZ.001"));
  // A folder in the target's place cannot be renamed over.
  MakeFolder("B0DIR.001/INSIDE");
  // The reason for the content inside is that not even an empty-folder replacement could succeed.
  // The listing below also covers the failed attempt's temporary file.
  EXPECT_FALSE(ReplaceByHand(Host("B0DIR.001"), "x", &why));
  EXPECT_EQ(FolderEntries(root_), (std::vector<std::string>{"B0ABC.001", "B0DIR.001"}));
}

TEST_F(ArchiveToolFileTest, ReadWholeFileReadsBinaryAndReportsMissingFile) {
  std::string bytes(200000, '\0');
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so zero bytes
  // and line ends are included.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile("BIG.BIN", bytes);
  std::string got, why;
  ASSERT_TRUE(ReadWholeFile(Host("BIG.BIN"), &got, &why)) << why;
  EXPECT_EQ(got, bytes);
  EXPECT_FALSE(ReadWholeFile(Host("NONE.BIN"), &got, &why));
  EXPECT_FALSE(why.empty());
}

TEST_F(ArchiveToolFileTest, EraseSourcesDeletesAllItCanAndSaysWhenOneStays) {
  WriteFile("X/A.TXT", "a");
  WriteFile("X/B.TXT", "b");
  MakeFolder("X/C.TXT");
  // The folder, which cannot be deleted as a file, stands in the middle: B.TXT after it must still
  // go, so one failure may not end the loop.
  std::vector<SourceFile> files = {
      {Host("X/A.TXT"), "A.TXT", 0}, {Host("X/C.TXT"), "C.TXT", 0}, {Host("X/B.TXT"), "B.TXT", 0}};
  std::string why;
  EXPECT_FALSE(EraseSources(files, &why));
  EXPECT_NE(why.find("C.TXT"), std::string::npos) << why;
  EXPECT_EQ(FolderEntries(Host("X")), std::vector<std::string>{"C.TXT"});
  // Takes out the folder and leaves two files that the first call has already deleted.
  files.erase(files.begin() + 1);
  EXPECT_TRUE(EraseSources(files, &why)) << "files already gone count as deleted";
}

}  // namespace
}  // namespace hpw::tool

namespace hpw::tool {
namespace {

struct FaultCase {
  FileOpKind Kind;
  int Nth;
};

// Every host call of writing a member goes through the file table: a fault
// at any of them fails the write with a reason and leaves the folder as it
// was, whether the name was new or replaced an older file.
TEST_F(ArchiveToolFileTest, FaultsWhileWritingAMemberLeaveTheFolderAsItWas) {
  const FaultCase cases[] = {{kOpLinkStat, 1}, {kOpCreateNew, 1}, {kOpWrite, 1},  {kOpSetTimes, 1},
                             {kOpClose, 1},    {kOpSetMode, 1},   {kOpReplace, 1}};
  for (bool replacing : {false, true}) {
    for (const FaultCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.Kind) + (replacing ? " replacing" : " new"));
      // Each round starts from a known folder; removing a name that is not there does no harm.
      std::filesystem::remove(Host("MSG1.TXT"));
      if (replacing) WriteFile("MSG1.TXT", "earlier copy");
      InjectFault(c.Kind, c.Nth, kDosWriteError);
      std::string why;
      bool written = WriteMemberFile("MSG1.TXT", "new bytes", PackDosDateTime(time(nullptr)), &why);
      const bool struck = !written;
      // Some cases never make the call that was to fail, for instance a replace when the name is
      // new, so the fault may still be armed here and would strike in the next round.
      ClearFaults();
      // A lookup fault is the one that may go unnoticed: the name is then
      // taken as spelt, which is what the folder holds anyway.
      if (c.Kind == kOpLinkStat) {
        EXPECT_TRUE(written) << why;
        continue;
      }
      // SetMode and Replace are used only over an existing entry.
      if (!replacing && (c.Kind == kOpSetMode || c.Kind == kOpReplace)) {
        EXPECT_TRUE(written) << why;
        continue;
      }
      EXPECT_TRUE(struck);
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(FolderEntries(root_),
                replacing ? std::vector<std::string>{"MSG1.TXT"} : std::vector<std::string>{});
      if (replacing) {
        // The old content must be whole, which rules out writing into the existing file in place.
        EXPECT_EQ(ReadFile("MSG1.TXT"), "earlier copy");
      }
    }
  }
}

TEST_F(ArchiveToolFileTest, FaultsWhileReplacingAnArchiveLeaveTheOldOne) {
  const FaultCase cases[] = {{kOpCreateNew, 1}, {kOpLock, 1},   {kOpWrite, 1},
                             {kOpSetMode, 1},   {kOpSync, 1},   {kOpHandleStat, 1},
                             {kOpLinkStat, 1},  {kOpReplace, 1}};
  // As on a file system that makes no unnamed files: the temporary file is
  // made under a name.
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(FileOpName(c.Kind)) + ", made under a name");
    WriteFile("B0ABC.001", "old");
    // Two faults are armed together: this one forces the fallback to a named temporary file, and
    // the next one strikes on that path.
    InjectFault(kOpCreateUnnamed, 1, kDosAccessDenied);
    InjectFault(c.Kind, c.Nth, kDosAccessDenied);
    std::string why;
    EXPECT_FALSE(ReplaceByHand(Host("B0ABC.001"), "new bytes", &why));
    ClearFaults();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadFile("B0ABC.001"), "old");
    EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"B0ABC.001"});
    // The same replace without faults must now succeed, which shows that the failed attempt left
    // no lock or file in the way.
    ASSERT_TRUE(ReplaceByHand(Host("B0ABC.001"), "new bytes", &why)) << why;
    EXPECT_EQ(ReadFile("B0ABC.001"), "new bytes");
    EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"B0ABC.001"});
  }
  // Made without a name: a failed call after it stops the replace, a
  // failed call in making it falls back on a name; either way the folder
  // holds the old archive or the new one, and nothing else.
  struct UnnamedCase {
    FileOpKind Kind;
    // True when the failure ends the replace, false when the tool goes on with a named temporary
    // file and still succeeds.
    bool Stops;
  };
  const UnnamedCase unnamed[] = {
      {kOpCreateUnnamed, false}, {kOpLock, false},    {kOpLinkOpen, false},
      {kOpWrite, true},          {kOpSetMode, true},  {kOpSync, true},
      {kOpHandleStat, true},     {kOpLinkStat, true}, {kOpReplace, true}};
  for (const UnnamedCase& c : unnamed) {
    SCOPED_TRACE(std::string(FileOpName(c.Kind)) + ", made without a name");
    WriteFile("B0ABC.001", "old");
    InjectFault(c.Kind, 1, kDosAccessDenied);
    std::string why;
    const bool replaced = ReplaceByHand(Host("B0ABC.001"), "new bytes", &why);
    // Has to be read before the faults are cleared. A count of zero proves that the call was
    // really made and failed; otherwise a case expecting success would pass without testing
    // anything.
    EXPECT_EQ(ArmedFaultCount(), 0) << "no call of the kind";
    ClearFaults();
    EXPECT_EQ(replaced, !c.Stops) << why;
    // The content must match the reported outcome: a failure that had already changed the archive
    // would be caught here.
    EXPECT_EQ(ReadFile("B0ABC.001"), replaced ? "new bytes" : "old");
    EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"B0ABC.001"});
  }
  // A file under the temporary name that cannot be opened is not taken for
  // one of ours: it is left alone, and the new archive is written under
  // another name.
  WriteFile("HPWPACK.$$$", "not ours");
  // Simulates a file that is there but cannot be opened to look for the mark; when in doubt it
  // counts as foreign.
  InjectFault(kOpOpenNoFollow, 1, kDosPathNotFound);
  std::string why;
  EXPECT_TRUE(ReplaceByHand(Host("B0ABC.001"), "newer", &why)) << why;
  EXPECT_EQ(ReadFile("B0ABC.001"), "newer");
  EXPECT_EQ(ReadFile("HPWPACK.$$$"), "not ours");
}

TEST_F(ArchiveToolFileTest, FaultsWhileReadingAFileGiveTheReason) {
  WriteFile("MSG1.TXT", "some bytes");
  for (FileOpKind kind : {kOpOpen, kOpRead}) {
    InjectFault(kind, 1, kDosAccessDenied);
    std::string bytes, why;
    EXPECT_FALSE(ReadWholeFile(Host("MSG1.TXT"), &bytes, &why));
    // The message must carry both the file's name and the text for the error, whether opening or
    // reading failed.
    EXPECT_NE(why.find("MSG1.TXT: Permission denied"), std::string::npos) << why;
    ClearFaults();
  }
  std::vector<SourceFile> files = {{Host("MSG1.TXT"), "MSG1.TXT", 0}};
  InjectFault(kOpUnlink, 1, kDosAccessDenied);
  std::string why;
  EXPECT_FALSE(EraseSources(files, &why));
  EXPECT_NE(why.find("cannot delete"), std::string::npos) << why;
  // The fault stops the deletion itself, so the source is still there and the caller must be told
  // so.
  EXPECT_TRUE(Exists("MSG1.TXT"));
}

}  // namespace
}  // namespace hpw::tool
