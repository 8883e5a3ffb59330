// Case-insensitive lookups through the folder name index: the same answers
// as a fresh scan of the folder, whoever changes it, and no re-reading of
// the folder for this process's own changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

namespace fs = std::filesystem;

// What a scan of the folder decides for a name: the name as given, else
// its upper-case spelling, else the smallest host name that folds to it.
std::string ScanAnswer(const std::string& folder, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  auto has = [&names](const std::string& n) {
    return std::count(names.begin(), names.end(), n) > 0;
  };
  if (has(name)) return name;
  if (has(DosUpper(name))) return DosUpper(name);
  std::sort(names.begin(), names.end());
  for (const std::string& candidate : names) {
    if (DosUpper(candidate) == DosUpper(name)) return candidate;
  }
  return "";  // none: a new entry gets the upper-case spelling
}

class NameIndexTest : public testing::TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("MAILOUT");
  }
  void TearDown() override {
    ClearFaults();
    InstallFileOps(nullptr);
    TempDriveTest::TearDown();
  }

  void ExpectScanAnswers(const std::vector<std::string>& probes) {
    for (const std::string& probe : probes) {
      SCOPED_TRACE(probe);
      const std::string scan = ScanAnswer(Host("MAILOUT"), probe);
      ResolvedPath path = ResolveDosPath("\\MAILOUT\\" + probe);
      ASSERT_EQ(path.Error, 0);
      EXPECT_EQ(path.Exists, !scan.empty());
      EXPECT_EQ(path.HostPath, Host("MAILOUT/" + (scan.empty() ? DosUpper(probe) : scan)));
      SearchRec search;
      int found = FindFirst("\\MAILOUT\\" + probe, 0, &search);
      EXPECT_EQ(found, scan.empty() ? kDosFileNotFound : 0);
    }
  }

  void Create(const std::string& dos_name) {
    TextFile file;
    AssignText(file, dos_name);
    ASSERT_EQ(RewriteText(file), 0);
    ASSERT_EQ(CloseText(file), 0);
  }
};

TEST_F(NameIndexTest, AnswersAsAScanWhileThisProcessAndOthersChangeTheFolder) {
  const std::vector<std::string> probes = {"MSG1.TXT", "msg2.txt", "Msg3.Txt", "B0ABC.001",
                                           "NEW.TXT"};
  struct Step {
    const char* What;
    std::function<void()> Change;
  };
  const std::string mailout = Host("MAILOUT");
  const Step steps[] = {
      {"empty folder", [] {}},
      {"another program adds lower-case names",
       [&] {
         WriteFile("MAILOUT/msg1.txt", "1");
         WriteFile("MAILOUT/msg3.txt", "3");
       }},
      {"and a second spelling that sorts first", [&] { WriteFile("MAILOUT/MSG3.txt", "3b"); }},
      {"this process creates names",
       [&] {
         Create("\\MAILOUT\\MSG2.TXT");
         Create("\\MAILOUT\\B0ABC.001");
       }},
      {"this process renames one",
       [&] { ASSERT_EQ(RenameFile("\\MAILOUT\\B0ABC.001", "\\MAILOUT\\NEW.TXT"), 0); }},
      {"this process erases through a folded name",
       [&] { ASSERT_EQ(EraseFile("\\MAILOUT\\MSG3.TXT"), 0); }},
      {"another program removes and renames",
       [&] {
         fs::remove(mailout + "/msg3.txt");
         fs::rename(mailout + "/NEW.TXT", mailout + "/b0abc.001");
       }},
      {"another program swaps the folder for a new one",
       [&] {
         fs::rename(mailout, Host("OLDOUT"));
         MakeFolder("MAILOUT");
         WriteFile("MAILOUT/mSG2.TXT", "other");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    step.Change();
    ExpectScanAnswers(probes);
  }
}

// Counts the folder reads and forwards everything to the host.
int g_folder_reads = 0;
int CountingReadFolder(const char* path, std::vector<std::string>* names) {
  ++g_folder_reads;
  return PosixFileOps().ReadFolder(path, names);
}

TEST_F(NameIndexTest, OwnCreatesAndErasesDoNotMakeTheFolderBeReadAgain) {
  FileOps counting = PosixFileOps();
  counting.ReadFolder = CountingReadFolder;
  InstallFileOps(&counting);
  g_folder_reads = 0;
  WriteFile("MAILOUT/mixed.Txt", "a name only a folded lookup finds");
  for (int i = 0; i < 200; ++i) {
    const std::string name = "\\MAILOUT\\m" + std::to_string(i) + ".msg";
    ResolvedPath path = ResolveDosPath(name);
    ASSERT_FALSE(path.Exists) << name;
    Create(name);
    if (i % 2 == 1) {
      ASSERT_EQ(EraseFile(name), 0);
    }
  }
  EXPECT_TRUE(ResolveDosPath("\\MAILOUT\\MIXED.TXT").Exists);
  EXPECT_EQ(g_folder_reads, 1);
  // A change by another program makes it read the folder once more.
  WriteFile("MAILOUT/late.txt", "x");
  EXPECT_TRUE(ResolveDosPath("\\MAILOUT\\LATE.TXT").Exists);
  EXPECT_TRUE(ResolveDosPath("\\MAILOUT\\MIXED.TXT").Exists);
  EXPECT_EQ(g_folder_reads, 2);
}

// A host whose timestamps are coarse, and which gives a new folder the
// inode of a removed one: the folder X always looks the same.
std::string g_unchanging_folder;
int UnchangingStat(const char* path, HostFileInfo* info) {
  int error = PosixFileOps().Stat(path, info);
  if (error == 0 && g_unchanging_folder == path) {
    info->Inode = 77;
    info->ModifiedNs = info->ChangedNs = 1;
  }
  return error;
}

TEST_F(NameIndexTest, AFolderRemovedAndMadeAnewIsReadAnew) {
  MakeFolder("MAILOUT/X");
  WriteFile("MAILOUT/X/old.txt", "x");
  g_unchanging_folder = Host("MAILOUT/X");
  FileOps unchanging = PosixFileOps();
  unchanging.Stat = UnchangingStat;
  InstallFileOps(&unchanging);
  EXPECT_TRUE(ResolveDosPath("\\MAILOUT\\X\\OLD.TXT").Exists);
  fs::remove(Host("MAILOUT/X/old.txt"));
  ASSERT_EQ(RemoveDir("\\MAILOUT\\X"), 0);
  ASSERT_EQ(MakeDir("\\MAILOUT\\X"), 0);
  WriteFile("MAILOUT/X/new.txt", "y");
  EXPECT_TRUE(ResolveDosPath("\\MAILOUT\\X\\NEW.TXT").Exists);
  EXPECT_FALSE(ResolveDosPath("\\MAILOUT\\X\\OLD.TXT").Exists);
}

// Every host call the lookups make fails with the DOS error of an injected
// fault, which comes back to the caller.
TEST_F(NameIndexTest, InjectedFaultsOfLookupsComeBackAsTheDosError) {
  WriteFile("MAILOUT/lower.txt", "x");
  struct Case {
    FileOpKind Kind;
    const char* DosName;
  };
  const Case cases[] = {
      {kOpCurrentDir,
       "\\MAILOUT\\LOWER.TXT"},           // relative or not, the drive needs the current directory
      {kOpStat, "\\MAILOUT\\LOWER.TXT"},  // is the folder on the way a folder
      {kOpLinkStat, "\\MAILOUT\\LOWER.TXT"},    // the name as spelt
      {kOpReadFolder, "\\MAILOUT\\LOWER.TXT"},  // the folder's names, for the folded spelling
  };
  for (int error : {int{kDosAccessDenied}, int{kDosWriteError}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.Kind) + " " + std::to_string(error));
      ForgetCurrentDirectory();
      ReloadDriveTable();
      InjectFault(c.Kind, 1, error);
      TextFile file;
      AssignText(file, c.DosName);
      EXPECT_EQ(ResetText(file), error);
      ClearFaults();
      ASSERT_EQ(ResetText(file), 0);
      ASSERT_EQ(CloseText(file), 0);
    }
  }
  ReloadDriveTable();
  InjectFault(kOpReadFolder, 1, kDosAccessDenied);
  SearchRec search;
  EXPECT_EQ(FindFirst("\\MAILOUT\\*.*", 0, &search), kDosAccessDenied);
  InjectFault(kOpStat, 1, kDosWriteError);  // the entry a search found
  EXPECT_EQ(FindFirst("\\MAILOUT\\*.*", 0, &search), kDosWriteError);
  EXPECT_EQ(FindFirst("\\MAILOUT\\*.*", 0, &search), 0);
}

TEST_F(NameIndexTest, CurrentDirectoryIsAskedOncePerChange) {
  MakeFolder("MAILOUT/X");
  InjectFault(kOpCurrentDir, 1, kDosAccessDenied);
  ForgetCurrentDirectory();
  EXPECT_EQ(ResolveDosPath("MAILOUT").Error, kDosAccessDenied);
  EXPECT_EQ(CurrentDosDirectory(), "C:\\");
  InjectFault(kOpCurrentDir, 1, kDosAccessDenied);
  EXPECT_EQ(CurrentDosDirectory(), "C:\\") << "answered from what was asked last";
  ClearFaults();
  ASSERT_EQ(ChangeDir("MAILOUT\\X"), 0);
  EXPECT_EQ(CurrentDosDirectory(), "C:\\MAILOUT\\X");
  ASSERT_EQ(ChangeDir(".."), 0);
  EXPECT_EQ(CurrentDosDirectory(), "C:\\MAILOUT");
}

// A drive whose folder is named through a link is known by its real path;
// when that cannot be had, the path as given stands, and the current
// directory (which the host gives as a real path) is outside every drive.
TEST_F(NameIndexTest, DriveRootsAreRealPathsThroughTheTable) {
  const std::string link = Host("LINKED");
  ASSERT_EQ(symlink(Host("MAILOUT").c_str(), link.c_str()), 0);
  setenv("DOSDRIVE_C", link.c_str(), 1);
  ReloadDriveTable();
  EnterFolder("MAILOUT");
  EXPECT_EQ(CurrentDosDirectory(), "C:\\");
  InjectFault(kOpRealPath, 1, kDosAccessDenied);
  ReloadDriveTable();
  EXPECT_EQ(DriveRoot('C'), link);
  EXPECT_EQ(CurrentDosDirectory(), "");
  ClearFaults();
  setenv("DOSDRIVE_C", Host("").c_str(), 1);
  ReloadDriveTable();
}

}  // namespace
}  // namespace hpw
