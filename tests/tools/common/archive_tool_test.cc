#include "archive_tool.h"
#include "bundle_swap.h"

#include <gtest/gtest.h>

#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/dos_time.h"
#include "support/temp_drive.h"

namespace hpw::tool {
namespace {

using hpw::testing::TempDriveTest;

struct NameCase {
  const char* Stored;
  const char* Expected;  // nullptr: refused
};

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

TEST(SharedDosNamesTest, NamesSeveralMembersFoldTo) {
  EXPECT_EQ(SharedDosNames({"MSG1.TXT", "msg1.txt", "MSG2.TXT", "a/x", "b\\X", "../../evil!name.txt"}),
            (std::set<std::string>{"MSG1.TXT", "X"}));
  EXPECT_EQ(SharedDosNames({"MSG1.TXT", "MSG2.TXT", "dir/", "dir/MSG3.TXT"}), std::set<std::string>{});
}

TEST(MatchesAnySpecTest, EmptyListMatchesAllOtherwiseAnySpec) {
  std::vector<std::string> mail = {"M*.*", "B*.*", "G*.*"};
  EXPECT_TRUE(MatchesAnySpec("README", {}));
  EXPECT_TRUE(MatchesAnySpec("MSG1.TXT", mail));
  EXPECT_TRUE(MatchesAnySpec("G0ABC.002", mail));
  EXPECT_FALSE(MatchesAnySpec("README.TXT", mail));
  EXPECT_FALSE(MatchesAnySpec("TXT", mail));
}

class ArchiveToolFileTest : public TempDriveTest {};

time_t ModificationTime(const std::string& host_path) {
  struct stat info;
  return stat(host_path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

bool IsSymlink(const std::string& host_path) {
  struct stat info;
  return lstat(host_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST_F(ArchiveToolFileTest, WriteMemberFileSetsBytesAndDosTime) {
  uint32_t packed = PackDosDateTime(1700000000);
  std::string why;
  ASSERT_TRUE(WriteMemberFile("MSG1.TXT", std::string("a\0b\r\n", 5), packed, &why)) << why;
  EXPECT_EQ(ReadFile("MSG1.TXT"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(ModificationTime(Host("MSG1.TXT")), UnpackDosDateTime(packed));
}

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
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"msg1.txt"});
}

TEST_F(ArchiveToolFileTest, WriteMemberFileRefusesNamesThatLeaveTheFolder) {
  MakeFolder("SUB");
  EnterFolder("SUB");
  std::string why;
  for (const char* name : {"../EVIL", "/tmp/EVIL", "..\\EVIL", "A>B", ""}) {
    EXPECT_FALSE(WriteMemberFile(name, "x", 0, &why)) << name;
  }
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"SUB"});
  EXPECT_TRUE(FolderEntries(Host("SUB")).empty());
}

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
  ASSERT_TRUE(CollectSourceFiles({"x\\*.*"}, &files, &why)) << why;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].DosName, "B0ABC.001");
  EXPECT_EQ(files[1].DosName, "MSG1.TXT");
  EXPECT_EQ(testing::ReadHostFile(files[1].HostPath), "1");
  EXPECT_EQ(UnpackDosDateTime(files[1].DosDateTime) / 2, ModificationTime(Host("X/MSG1.TXT")) / 2);
}

TEST_F(ArchiveToolFileTest, CollectSourceFilesNamesEachFileOnceAndFailsOnMissingFolder) {
  WriteFile("X/MSG1.TXT", "1");
  std::vector<SourceFile> files;
  std::string why;
  ASSERT_TRUE(CollectSourceFiles({"X\\*.*", "x\\msg1.txt", "X\\*.NONE"}, &files, &why)) << why;
  EXPECT_EQ(files.size(), 1u);
  EXPECT_FALSE(CollectSourceFiles({"NOWHERE\\*.*"}, &files, &why));
  EXPECT_FALSE(why.empty());
}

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
  ASSERT_TRUE(ResolveArchivePath("\\MAILOUT\\B0ABC.001", true, &host, &why)) << why;
  EXPECT_EQ(testing::ReadHostFile(host), "zip");
  ASSERT_TRUE(ResolveArchivePath("mailout\\b0new.002", false, &host, &why)) << why;
  EXPECT_EQ(host.substr(host.size() - 9), "B0NEW.002");
  EXPECT_FALSE(ResolveArchivePath("mailout\\b0new.002", true, &host, &why));
  EXPECT_FALSE(ResolveArchivePath("NOWHERE\\B0NEW.002", false, &host, &why));
}

TEST_F(ArchiveToolFileTest, ReplaceFileAtomicallyReplacesOrLeavesTargetAlone) {
  WriteFile("B0ABC.001", "old");
  chmod(Host("B0ABC.001").c_str(), 0640);
  std::string why;
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0ABC.001"), "new bytes", &why)) << why;
  EXPECT_EQ(ReadFile("B0ABC.001"), "new bytes");
  struct stat info;
  ASSERT_EQ(stat(Host("B0ABC.001").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // What a killed replace left, marked as ours, is cleared; a link planted
  // there is not followed, and the sysop's own file of that name stays.
  int stale = open(Host("HPWPACK.$$$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(stale, 0);
  ASSERT_TRUE(MarkAsOurTemporary(stale)) << "the file system keeps no extended attributes";
  close(stale);
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0ABC.001"), "newer", &why)) << why;
  EXPECT_FALSE(Exists("HPWPACK.$$$"));
  symlink(Host("ELSEWHERE").c_str(), Host("HPWPACK.$$$").c_str());
  WriteFile("B0XYZ.001", "old");
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0XYZ.001"), "new", &why)) << why;
  EXPECT_EQ(ReadFile("B0ABC.001"), "newer");
  EXPECT_EQ(ReadFile("B0XYZ.001"), "new");
  EXPECT_FALSE(Exists("ELSEWHERE"));
  EXPECT_TRUE(IsSymlink(Host("HPWPACK.$$$")));
  std::filesystem::remove(Host("HPWPACK.$$$"));
  WriteFile("HPWPACK.$$$", "the sysop's own");
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0XYZ.001"), "newer", &why)) << why;
  EXPECT_EQ(ReadFile("HPWPACK.$$$"), "the sysop's own");
  // One that another archiver is writing right now is not taken over.
  std::filesystem::remove(Host("HPWPACK.$$$"));
  WriteFile("HPWPACK.$$$", "being written");
  int busy = open(Host("HPWPACK.$$$").c_str(), O_RDONLY);
  ASSERT_TRUE(MarkAsOurTemporary(busy));
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(ReplaceFileAtomically(Host("B0XYZ.001"), "newest", &why)) << why;
  EXPECT_EQ(ReadFile("B0XYZ.001"), "newest");
  EXPECT_EQ(ReadFile("HPWPACK.$$$"), "being written");
  close(busy);
  std::filesystem::remove(Host("HPWPACK.$$$"));
  std::filesystem::remove(Host("B0XYZ.001"));
  // A folder in the target's place cannot be renamed over.
  MakeFolder("B0DIR.001/INSIDE");
  EXPECT_FALSE(ReplaceFileAtomically(Host("B0DIR.001"), "x", &why));
  EXPECT_EQ(FolderEntries(root_), (std::vector<std::string>{"B0ABC.001", "B0DIR.001"}));
}

TEST_F(ArchiveToolFileTest, ReadWholeFileReadsBinaryAndReportsMissingFile) {
  std::string bytes(200000, '\0');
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
  std::vector<SourceFile> files = {{Host("X/A.TXT"), "A.TXT", 0}, {Host("X/C.TXT"), "C.TXT", 0},
                                   {Host("X/B.TXT"), "B.TXT", 0}};
  std::string why;
  EXPECT_FALSE(EraseSources(files, &why));
  EXPECT_NE(why.find("C.TXT"), std::string::npos) << why;
  EXPECT_EQ(FolderEntries(Host("X")), std::vector<std::string>{"C.TXT"});
  files.erase(files.begin() + 1);
  EXPECT_TRUE(EraseSources(files, &why)) << "files already gone count as deleted";
}

}  // namespace
}  // namespace hpw::tool
