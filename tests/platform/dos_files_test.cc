#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "platform/heap_budget.h"
#include "platform/runtime_error_log.h"
#include "support/program_run.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

class DosFilesTest : public testing::TempDriveTest {
 protected:
  void TearDown() override {
    ClearFaults();
    testing::TempDriveTest::TearDown();
  }

  std::vector<std::string> Search(const std::string& pattern, uint8_t mask) {
    std::vector<std::string> names;
    SearchRec search;
    for (int found = FindFirst(pattern, mask, &search); found == 0; found = FindNext(&search)) {
      names.push_back(search.Found.Name);
    }
    return names;
  }
};

TEST_F(DosFilesTest, CurrentDirectoryFollowsTheHost) {
  MakeFolder("fd/Sub");
  EnterFolder("fd/Sub");
  EXPECT_EQ(CurrentDosDirectory(), "C:\\FD\\SUB");
  EnterFolder("");
  EXPECT_EQ(CurrentDosDirectory(), "C:\\");
}

TEST_F(DosFilesTest, LookupIgnoresCaseAndCreationUsesUpperCase) {
  MakeFolder("MailOut");
  WriteFile("MailOut/msg1.Txt", "hello");
  TextFile file;
  AssignText(file, "\\MAILOUT\\MSG1.TXT");
  ASSERT_EQ(ResetText(file), 0);
  std::string line;
  ASSERT_EQ(ReadWholeLine(file, &line), 0);
  EXPECT_EQ(line, "hello");
  ASSERT_EQ(CloseText(file), 0);

  AssignText(file, "mailout/new.txt");
  ASSERT_EQ(RewriteText(file), 0);
  ASSERT_EQ(WriteText(file, "x"), 0);
  ASSERT_EQ(CloseText(file), 0);
  EXPECT_TRUE(Exists("MailOut/NEW.TXT"));
  ASSERT_EQ(MakeDir("mailout\\x"), 0);
  EXPECT_TRUE(Exists("MailOut/X"));
  ASSERT_EQ(ChangeDir("MAILOUT/X"), 0);
  EXPECT_EQ(CurrentDosDirectory(), "C:\\MAILOUT\\X");
  ASSERT_EQ(ChangeDir("..\\..\\..\\.."), 0);  // never above the root
  EXPECT_EQ(CurrentDosDirectory(), "C:\\");
}

// A plain name of the current folder is tried as it is spelt before it is
// looked up; every other spelling still answers for it as DOS names it: an
// open, an erase and a rename find it, a create empties it, and a rename
// never takes its place.
TEST_F(DosFilesTest, PlainNamesOfTheCurrentFolderAnswerInEverySpelling) {
  MakeFolder("W");
  EnterFolder("W");
  WriteFile("W/msg1.txt", "lower");
  WriteFile("W/hopward.$$$", "stale");
  WriteFile("W/msg2.txt", "taken");
  WriteFile("W/MSG3.TXT", "upper");
  WriteFile("W/msg3.txt", "lower three");

  TextFile file;
  std::string line;
  AssignText(file, "MSG1.TXT");
  ASSERT_EQ(ResetText(file), 0);
  ASSERT_EQ(ReadWholeLine(file, &line), 0);
  EXPECT_EQ(line, "lower");
  ASSERT_EQ(CloseText(file), 0);
  AssignText(file, "MSG3.TXT");
  ASSERT_EQ(ResetText(file), 0);
  ASSERT_EQ(ReadWholeLine(file, &line), 0);
  EXPECT_EQ(line, "upper") << "the spelling given comes first";
  ASSERT_EQ(CloseText(file), 0);

  AssignText(file, "HOPWARD.$$$");
  ASSERT_EQ(RewriteText(file), 0);
  ASSERT_EQ(WriteText(file, "copy"), 0);
  ASSERT_EQ(CloseText(file), 0);
  EXPECT_EQ(ReadFile("W/hopward.$$$"), "copy") << "the stale copy is emptied and reused";
  EXPECT_FALSE(Exists("W/HOPWARD.$$$"));

  EXPECT_EQ(RenameFile("HOPWARD.$$$", "MSG2.TXT"), kDosAccessDenied);
  EXPECT_EQ(ReadFile("W/msg2.txt"), "taken");
  EXPECT_EQ(ReadFile("W/hopward.$$$"), "copy");
  ASSERT_EQ(EraseFile("MSG1.TXT"), 0);
  EXPECT_FALSE(Exists("W/msg1.txt"));
  ASSERT_EQ(RenameFile("HOPWARD.$$$", "MSG1.TXT"), 0);
  EXPECT_EQ(ReadFile("W/MSG1.TXT"), "copy");
  EXPECT_FALSE(Exists("W/hopward.$$$"));

  EXPECT_EQ(EraseFile("GONE.TXT"), kDosFileNotFound);
  EXPECT_EQ(RenameFile("GONE.TXT", "NEW.TXT"), kDosFileNotFound);
  AssignText(file, "GONE.TXT");
  EXPECT_EQ(ResetText(file), kDosFileNotFound);
}

TEST_F(DosFilesTest, SearchShowsOnlyDosNamesInByteOrder) {
  WriteFile("zeta.txt", "1");
  WriteFile("Alpha", "22");
  WriteFile("ALPHA", "333");  // folds like "Alpha": shows once
  WriteFile("long name.txt", "");
  WriteFile("toolongname.txt", "");
  WriteFile("B0XYZ123.045", "");
  MakeFolder("DIR");
  symlink("/nonexistent", Host("DANGLE").c_str());
  EXPECT_EQ(Search("*.*", 0), (std::vector<std::string>{"ALPHA", "B0XYZ123.045", "ZETA.TXT"}));
  EXPECT_EQ(Search("*.*", kAttrAny),
            (std::vector<std::string>{"ALPHA", "B0XYZ123.045", "DIR", "ZETA.TXT"}));
  EXPECT_EQ(Search("b0*.*", 0), (std::vector<std::string>{"B0XYZ123.045"}));
  SearchRec search;
  ASSERT_EQ(FindFirst("alpha", 0, &search), 0);
  EXPECT_EQ(search.Found.Size, 3u);  // "ALPHA" sorts before "Alpha" on the host
  EXPECT_EQ(FindFirst("nothing.*", 0, &search), kDosFileNotFound);
  EXPECT_EQ(FindFirst("\\NOWHERE\\*.*", 0, &search), kDosPathNotFound);
}

// The names a scan does not show because another folds to the same DOS
// name, so that the walk can tell the sysop about them.
TEST_F(DosFilesTest, SearchTellsTheHostNamesItHides) {
  WriteFile("b0aaa300.101", "1");
  WriteFile("B0AAA300.101", "2");
  WriteFile("B0aaa300.101", "3");
  WriteFile("msg1.txt", "4");
  MakeFolder("MSG1.TXT");  // a folder, which mask 0 does not show
  WriteFile("other.txt", "5");
  MakeFolder("Sub");
  MakeFolder("SUB");
  SearchRec search;
  ASSERT_EQ(FindFirst("*.*", 0, &search), 0);
  EXPECT_EQ(search.Hidden, (std::vector<std::string>{"B0aaa300.101", "b0aaa300.101", "msg1.txt"}));
  ASSERT_EQ(FindFirst("*.*", kAttrAny, &search), 0);
  EXPECT_EQ(search.Hidden,
            (std::vector<std::string>{"B0aaa300.101", "Sub", "b0aaa300.101", "msg1.txt"}));
  ASSERT_EQ(FindFirst("o*.*", 0, &search), 0);
  EXPECT_TRUE(search.Hidden.empty());
}

// A search for one exact name looks up the upper-case spelling directly;
// it must answer just what a scan of the whole folder answers.
TEST_F(DosFilesTest, SearchForOneNameAnswersAsTheScanDoes) {
  WriteFile("lower.txt", "1");
  WriteFile("MIXED.TXT", "22");
  WriteFile("Mixed.txt", "4444");
  MakeFolder("FOLDER");
  WriteFile("folder", "a file spelt like the folder");
  symlink("/nonexistent", Host("DANGLE").c_str());
  WriteFile("dangle", "behind a dangling link");
  struct Case {
    const char* pattern;
    uint8_t attributes;
    int answer;
    uint32_t size;
  };
  const Case cases[] = {
      {"LOWER.TXT", 0, 0, 1},              // only a lower-case spelling: the scan finds it
      {"mixed.txt", 0, 0, 2},              // the upper-case spelling wins
      {"FOLDER", 0, kDosFileNotFound, 0},  // the smallest spelling is the folder
      {"FOLDER", kAttrAny, 0, 0},
      {"DANGLE", kAttrAny, kDosFileNotFound, 0},
      {"NOSUCH.TXT", kAttrAny, kDosFileNotFound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    SearchRec search;
    ASSERT_EQ(FindFirst(c.pattern, c.attributes, &search), c.answer);
    if (c.answer != 0) continue;
    EXPECT_EQ(search.Found.Name, DosUpper(c.pattern));
    if (!(search.Found.Attributes & kAttrDirectory)) {
      EXPECT_EQ(search.Found.Size, c.size);
    }
    EXPECT_EQ(FindNext(&search), kDosNoMoreFiles);
  }
}

TEST_F(DosFilesTest, SearchGivesPackedLocalDateAndTime) {
  WriteFile("DATED", "abc");
  struct tm local = {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 22;
  local.tm_hour = 14;
  local.tm_min = 3;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("DATED").c_str(), times, 0), 0);
  SearchRec search;
  ASSERT_EQ(FindFirst("DATED", 0, &search), 0);
  uint32_t expected = (46u << 25) | (12u << 21) | (22u << 16) | (14u << 11) | (3u << 5) | 3u;
  EXPECT_EQ(static_cast<uint32_t>(search.Found.Time), expected);
  EXPECT_EQ(UnpackDosDateTime(expected), when - 1);  // DOS keeps even seconds
}

// Packed times are turned into the host's as mktime turns the local time,
// across the changes of a zone's offset too (a whole hour in Berlin, half
// an hour on Lord Howe Island), and with fields out of range. Where a local
// time is met twice (the hour the clocks go back), either reading will do.
TEST(DosTimeTest, UnpackingAgreesWithTheHostsLocalTime) {
  const char* saved = std::getenv("TZ");
  const std::string saved_zone = saved != nullptr ? saved : "";
  const auto pack = [](int year, int month, int day, int hour, int minute, int second) {
    return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                                 minute << 5 | second / 2);
  };
  const auto wall_clock = [](time_t at, const struct tm& wanted) {
    struct tm seen;
    return localtime_r(&at, &seen) != nullptr && seen.tm_year == wanted.tm_year &&
           seen.tm_mon == wanted.tm_mon && seen.tm_mday == wanted.tm_mday &&
           seen.tm_hour == wanted.tm_hour && seen.tm_min == wanted.tm_min &&
           seen.tm_sec == wanted.tm_sec;
  };
  struct Day {
    const char* Zone;
    int Year, Month, Day;
  };
  const Day days[] = {{"Europe/Berlin", 2021, 3, 28},
                      {"Europe/Berlin", 2021, 10, 31},
                      {"Australia/Lord_Howe", 2021, 10, 3},
                      {"Australia/Lord_Howe", 2021, 4, 4},
                      {"UTC", 2026, 12, 22}};
  int checked = 0;
  for (const Day& day : days) {
    setenv("TZ", day.Zone, 1);
    tzset();
    for (int hour = 0; hour < 24; ++hour) {
      for (int minute : {0, 1, 29, 30, 31, 59}) {
        for (int second : {0, 30, 58}) {
          SCOPED_TRACE(std::string(day.Zone) + " " + std::to_string(day.Month) + "/" +
                       std::to_string(day.Day) + " " + std::to_string(hour) + ":" +
                       std::to_string(minute) + ":" + std::to_string(second));
          struct tm wanted = {};
          wanted.tm_year = day.Year - 1900;
          wanted.tm_mon = day.Month - 1;
          wanted.tm_mday = day.Day;
          wanted.tm_hour = hour;
          wanted.tm_min = minute;
          wanted.tm_sec = second;
          wanted.tm_isdst = -1;
          struct tm copy = wanted;
          const time_t expected = mktime(&copy);
          const time_t got =
              UnpackDosDateTime(pack(day.Year, day.Month, day.Day, hour, minute, second));
          if (got != expected) {
            EXPECT_TRUE(wall_clock(got, wanted) && wall_clock(expected, wanted))
                << got << " for " << expected;
          }
          ++checked;
        }
      }
    }
  }
  // Fields out of range carry over as mktime carries them.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  for (uint32_t packed :
       {pack(2021, 3, 28, 1, 63, 58), pack(2021, 2, 31, 12, 0, 0), pack(2021, 0, 0, 0, 0, 0),
        pack(2021, 10, 31, 25, 10, 0), pack(2021, 13, 1, 0, 0, 0)}) {
    SCOPED_TRACE(packed);
    const uint32_t date = packed >> 16, time = packed & 0xFFFF;
    struct tm wanted = {};
    wanted.tm_year = static_cast<int>((date >> 9) + 80);
    wanted.tm_mon = std::max(static_cast<int>((date >> 5) & 15) - 1, 0);
    wanted.tm_mday = std::max(static_cast<int>(date & 31), 1);
    wanted.tm_hour = static_cast<int>(time >> 11);
    wanted.tm_min = static_cast<int>((time >> 5) & 63);
    wanted.tm_sec = static_cast<int>((time & 31) * 2);
    wanted.tm_isdst = -1;
    EXPECT_EQ(UnpackDosDateTime(packed), mktime(&wanted));
  }
  if (saved != nullptr) {
    setenv("TZ", saved_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(checked, 5 * 24 * 6 * 3);
}

TEST_F(DosFilesTest, ErrorNumbers) {
  MakeFolder("DIR");
  MakeFolder("FULL");
  WriteFile("FULL/F", "x");
  WriteFile("FILE", "x");
  TextFile file;
  AssignText(file, "MISSING");
  EXPECT_EQ(ResetText(file), kDosFileNotFound);
  AssignText(file, "NODIR\\FILE");
  EXPECT_EQ(ResetText(file), kDosPathNotFound);
  EXPECT_EQ(RewriteText(file), kDosPathNotFound);
  AssignText(file, "DIR");
  EXPECT_EQ(ResetText(file), kDosAccessDenied);
  EXPECT_EQ(ChangeDir("NODIR"), kDosPathNotFound);
  EXPECT_EQ(ChangeDir("FILE"), kDosPathNotFound);
  EXPECT_EQ(MakeDir("DIR"), kDosAccessDenied);
  EXPECT_EQ(RemoveDir("FULL"), kDosAccessDenied);
  EXPECT_EQ(EraseFile("MISSING"), kDosFileNotFound);
  EXPECT_EQ(EraseFile("DIR"), kDosAccessDenied);
  EXPECT_EQ(RenameFile("FILE", "FULL\\F"), kDosAccessDenied);

  RecordFile short_file;
  ASSERT_EQ(OpenRecordFile(short_file, "FILE"), 0);
  unsigned char record[4];
  EXPECT_EQ(ReadRecord(short_file, record), kDosReadPastEnd);
  EXPECT_EQ(CloseRecordFile(short_file), 0);
}

TEST_F(DosFilesTest, ReadOnlyHostFileIsReadOnlyForDos) {
  WriteFile("LOCKED", "keep");
  ASSERT_EQ(chmod(Host("LOCKED").c_str(), 0444), 0);
  TextFile file;
  AssignText(file, "LOCKED");
  EXPECT_EQ(RewriteText(file), kDosAccessDenied);
  EXPECT_EQ(AppendText(file), kDosAccessDenied);
  EXPECT_EQ(EraseFile("LOCKED"), kDosAccessDenied);
  EXPECT_EQ(ReadFile("LOCKED"), "keep");
  ASSERT_EQ(ResetText(file), 0);
  EXPECT_EQ(CloseText(file), 0);
}

TEST_F(DosFilesTest, TextFilesWriteCrLfAndAppend) {
  TextFile file;
  AssignText(file, "LOG");
  ASSERT_EQ(RewriteText(file), 0);
  ASSERT_EQ(WriteText(file, "one"), 0);
  ASSERT_EQ(WriteLineEnd(file), 0);
  ASSERT_EQ(CloseText(file), 0);
  ASSERT_EQ(AppendText(file), 0);
  ASSERT_EQ(WriteText(file, "two"), 0);
  ASSERT_EQ(WriteLineEnd(file), 0);
  ASSERT_EQ(CloseText(file), 0);
  EXPECT_EQ(ReadFile("LOG"), "one\r\ntwo\r\n");

  ASSERT_EQ(ResetText(file), 0);
  BoundedString<2> cut;
  ASSERT_EQ(ReadBoundedLine(file, &cut), 0);
  EXPECT_EQ(cut.Str(), "on");
  bool at_end = true;
  ASSERT_EQ(EofText(file, &at_end), 0);
  EXPECT_FALSE(at_end);
  ASSERT_EQ(ReadBoundedLine(file, &cut), 0);
  EXPECT_EQ(cut.Str(), "tw");
  ASSERT_EQ(EofText(file, &at_end), 0);
  EXPECT_TRUE(at_end);
  EXPECT_EQ(CloseText(file), 0);
}

TEST_F(DosFilesTest, DrivesMapToTheirFolders) {
  MakeFolder("d-drive/DATA");
  WriteFile("d-drive/DATA/F.TXT", "on d");
  setenv("DOSDRIVE_D", Host("d-drive").c_str(), 1);
  ReloadDriveTable();
  TextFile file;
  AssignText(file, "d:\\data\\f.txt");
  ASSERT_EQ(ResetText(file), 0);
  std::string line;
  ASSERT_EQ(ReadWholeLine(file, &line), 0);
  EXPECT_EQ(line, "on d");
  CloseText(file);
  // The deepest mapped drive holds the current directory.
  EnterFolder("d-drive/DATA");
  EXPECT_EQ(CurrentDosDirectory(), "D:\\DATA");
  AssignText(file, "E:\\X");
  EXPECT_EQ(ResetText(file), kDosPathNotFound);
  unsetenv("DOSDRIVE_D");
}

TEST_F(DosFilesTest, FileExistsSeesEveryKindOfEntry) {
  MakeFolder("DIR");
  WriteFile("F", "");
  EXPECT_TRUE(FileExists("DIR"));
  EXPECT_TRUE(FileExists("f"));
  EXPECT_TRUE(FileExists("\\*.*"));
  EXPECT_FALSE(FileExists("NODIR\\F"));
  EXPECT_FALSE(FileExists("G"));
}

TEST_F(DosFilesTest, InjectedFaultStrikesTheNthCallOnly) {
  TextFile file;
  AssignText(file, "OUT");
  InjectFault(kOpOpen, 2, kDosAccessDenied);
  ASSERT_EQ(RewriteText(file), 0);
  ASSERT_EQ(CloseText(file), 0);
  EXPECT_EQ(RewriteText(file), kDosAccessDenied);
  ASSERT_EQ(RewriteText(file), 0);
  InjectFault(kOpWrite, 1, kDosWriteError);
  ASSERT_EQ(WriteText(file, "buffered"), 0);
  EXPECT_EQ(CloseText(file), kDosWriteError);
}

// The variable arms one fault, strikes at its call with its error, and is
// gone for the programs started later; a value of another form arms none.
TEST_F(DosFilesTest, FaultFromTheEnvironment) {
  struct Case {
    const char* Value;
    bool Armed;
  };
  const Case cases[] = {{"0,2,5", true},  {"0,2", false},   {"0,2,5,", false}, {"x,2,5", false},
                        {"0,0,5", false}, {"0,2,0", false}, {"99,2,5", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    ClearFaults();
    setenv("HPW_TEST_FAULT", c.Value, 1);
    ArmFaultFromEnvironment();
    EXPECT_EQ(getenv("HPW_TEST_FAULT"), nullptr);
    EXPECT_EQ(ArmedFaultCount(), c.Armed ? 1 : 0);
  }
  ClearFaults();
  setenv("HPW_TEST_FAULT", "0,2,5", 1);
  ArmFaultFromEnvironment();
  TextFile file;
  AssignText(file, "OUT");
  ASSERT_EQ(RewriteText(file), 0);
  ASSERT_EQ(CloseText(file), 0);
  EXPECT_EQ(ResetText(file), kDosAccessDenied);
  EXPECT_EQ(ArmedFaultCount(), 0);
  EXPECT_EQ(ResetText(file), 0);
  EXPECT_EQ(CloseText(file), 0);
}

using DosFilesDeathTest = DosFilesTest;

TEST_F(DosFilesDeathTest, RuntimeErrorReportAndExitStatus) {
  EXPECT_EXIT(
      {
        InjectFault(kOpMakeDir, 1, kDosWriteError);
        Check(MakeDir("X"));
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_EXIT(
      {
        HeapReset();
        SetTestHeapBudget(32768);
        for (int i = 0; i <= HeapBudget() / kBundleRecordHeapBytes; ++i)
          HeapTake(kBundleRecordHeapBytes);
      },
      ::testing::ExitedWithCode(203), "");
}

// With the run's log registered, the report line goes into the log as well,
// after the text still buffered for it, on a line of its own.
TEST_F(DosFilesDeathTest, RuntimeErrorIsWrittenToTheOpenLog) {
  static TextFile log;
  AssignText(log, "HOPWARD.LOG");
  ASSERT_EQ(RewriteText(log), 0);
  ASSERT_EQ(WriteText(log, "B0AAA300.101 buffered, line not ended"), 0);
  EXPECT_EXIT(
      {
        CopyRuntimeErrorsTo(&log);
        RuntimeError(kDosAccessDenied);
      },
      ::testing::ExitedWithCode(5), "");
  const std::string text = ReadFile("HOPWARD.LOG");
  EXPECT_TRUE(std::regex_match(text, std::regex("B0AAA300\\.101 buffered, line not ended\r\n"
                                                "Runtime error 005 at [^ ]+\\.cc:\\d+\\.\r\n")))
      << text;
  // A closed log is left as it is. (The child wrote this process's
  // buffered text; it is not written twice.)
  log.Pending.clear();
  ASSERT_EQ(CloseText(log), 0);
  EXPECT_EXIT(
      {
        CopyRuntimeErrorsTo(&log);
        RuntimeError(kDosWriteError);
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(ReadFile("HOPWARD.LOG"), text);
}

// The run's clean-up runs after the report line is in the log (a dry run's
// log lies in the folder it removes), once, even when it fails itself; one
// taken back does not run.
TEST_F(DosFilesDeathTest, RuntimeErrorRunsTheRunsCleanUpOnce) {
  static TextFile log;
  AssignText(log, "HOPWARD.LOG");
  ASSERT_EQ(RewriteText(log), 0);
  static std::string marks;
  static std::string log_path;
  marks = Host("CLEANUPS");
  log_path = Host("HOPWARD.LOG");
  const RunCleanUp clean_up = [](void* run) {
    const std::string text = hpw::testing::ReadHostFile(log_path);
    FILE* file = std::fopen(marks.c_str(), "a");
    std::fprintf(file, "%s %d\n",
                 text.find("Runtime error") != std::string::npos ? "after" : "before",
                 *static_cast<int*>(run));
    std::fclose(file);
    RuntimeError(kDosWriteError);  // a failure in the clean-up ends it all the same
  };
  static int run = 7;
  EXPECT_EXIT(
      {
        CopyRuntimeErrorsTo(&log);
        SetRuntimeErrorCleanUp(clean_up, &run);
        RuntimeError(kDosAccessDenied);
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(ReadFile("CLEANUPS"), "after 7\n");
  EXPECT_EXIT(
      {
        SetRuntimeErrorCleanUp(clean_up, &run);
        SetRuntimeErrorCleanUp(nullptr, nullptr);
        RuntimeError(kDosAccessDenied);
      },
      ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(ReadFile("CLEANUPS"), "after 7\n");
}

TEST(RuntimeErrorTest, ReportNamesErrorAndPlace) {
  // The report itself is checked end to end through the program: a run in a
  // folder without MAILOUT stops with error 3.
  char folder[] = "/tmp/hpwrXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  hpw::testing::WriteHostFile(std::string(folder) + "/SCHEDULE.BBS", "NET=1\r\nNODE=2\r\n");
  const hpw::testing::ProgramResult run = hpw::testing::RunProgram(
      {hpw::testing::ProgramPath("hopward")}, {.Folder = folder, .Env = {{"DOSDRIVE_C", folder}}});
  const std::string& out = run.Out;
  EXPECT_EQ(run.ExitStatus, 3);
  // The screen's report comes first on standard output; the report of the
  // stop is its last line.
  const std::string last = out.substr(out.find_last_of('\n', out.size() - 2) + 1);
  EXPECT_TRUE(last.rfind("Runtime error 003 at run/setup_checks.cc:", 0) == 0) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out[out.size() - 2], '.');
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
}  // namespace hpw
