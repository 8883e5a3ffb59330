// Reading and writing HOPWARD.DAT: the line format, the order of the lines,
// what a hand-edited file loads as, and the stops on failure.
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "db/bundle_db.h"
#include "db/db_fixture.h"
#include "platform/fault_injection.h"
#include "platform/heap_budget.h"

namespace hpw::testing {
namespace {

using LoadDatabaseTest = DbTest;
using SaveDatabaseTest = DbTest;

// The names of a list, from its head on.
std::vector<std::string> Names(const BundleRecord* head) {
  std::vector<std::string> names;
  for (; head != nullptr; head = head->Next) names.push_back(head->Name.Str());
  return names;
}

TEST_F(LoadDatabaseTest, ExampleComesBackReversedAfterARunWithBothUnchanged) {
  int32_t t1 = MakeBundle("B0XYZ123.045", 987);
  int32_t t2 = MakeBundle("G0XYZ456.045", 654, Stamp{2023, 12, 31, 23, 59, 58});
  WriteDat({TopLine("B0XYZ123.045", 987, t1), "   B0XYZ777.045", TopLine("G0XYZ456.045", 654, t2),
            "   B0XYZ001.045"});

  LoadDatabase(run_);
  EXPECT_TRUE(FindOrAddBundle(run_, "B0XYZ123.045").Unchanged);
  EXPECT_TRUE(FindOrAddBundle(run_, "G0XYZ456.045").Unchanged);
  SaveDatabase(run_);

  EXPECT_EQ(Dat(), JoinDosLines({TopLine("G0XYZ456.045", 654, t2), "   B0XYZ001.045",
                                 TopLine("B0XYZ123.045", 987, t1), "   B0XYZ777.045"}));
}

TEST_F(LoadDatabaseTest, ListsHoldTheLinesInReverseOrder) {
  WriteDat({"A.001 1 2", "   M1", "   M2", "   M3", "B.001 3 4", "   M4"});
  LoadDatabase(run_);

  ASSERT_EQ(Names(run_.BundleList), (std::vector<std::string>{"B.001", "A.001"}));
  EXPECT_EQ(Names(run_.BundleList->Members), (std::vector<std::string>{"M4"}));
  EXPECT_EQ(Names(run_.BundleList->Next->Members), (std::vector<std::string>{"M3", "M2", "M1"}));
  for (const BundleRecord* r = run_.BundleList; r != nullptr; r = r->Next) {
    EXPECT_FALSE(r->SeenThisRun);
    EXPECT_FALSE(r->Unchanged);
    for (const BundleRecord* m = r->Members; m != nullptr; m = m->Next)
      EXPECT_FALSE(m->SeenThisRun);
  }
}

struct LineCase {
  std::string Line;
  std::string Name;
  int32_t Size;
  int32_t Time;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.Line); }

class TopLevelLineTest : public DbTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TopLevelLineTest, LoadsItsWords) {
  WriteDat({GetParam().Line});
  LoadDatabase(run_);
  ASSERT_NE(run_.BundleList, nullptr);
  EXPECT_EQ(run_.BundleList->Next, nullptr);
  EXPECT_EQ(run_.BundleList->Members, nullptr);
  EXPECT_EQ(run_.BundleList->Name.Str(), GetParam().Name);
  EXPECT_EQ(run_.BundleList->Size, GetParam().Size);
  EXPECT_EQ(run_.BundleList->Time, GetParam().Time);
}

INSTANTIATE_TEST_SUITE_P(
    Words, TopLevelLineTest,
    ::testing::Values(
        LineCase{"B0XYZ123.045    987 1480589877", "B0XYZ123.045", 987, 1480589877},
        LineCase{"B0BIG.001 123456789 -1870790641", "B0BIG.001", 123456789, -1870790641},
        // Words that do not read as numbers, or are missing, give 0.
        LineCase{"B0X.001 abc 77", "B0X.001", 0, 77}, LineCase{"B0X.001 12ab 77", "B0X.001", 0, 77},
        LineCase{"B0X.001 5", "B0X.001", 5, 0}, LineCase{"B0X.001", "B0X.001", 0, 0},
        LineCase{"B0X.001 99999999999 1", "B0X.001", 0, 1},
        LineCase{"B0X.001 $1F +4", "B0X.001", 31, 4},
        // The smallest number reads as itself, although ParseInteger refuses
        // it; one beyond it still gives 0.
        LineCase{"B0X.001 -2147483648 -2147483648", "B0X.001", INT32_MIN, INT32_MIN},
        LineCase{"B0X.001 -2147483649 2147483648", "B0X.001", 0, 0},
        LineCase{"B0X.001 -02147483648 1", "B0X.001", 0, 1},
        // Only blanks separate the words; a tab belongs to the word.
        LineCase{"B0X.001\t5 6 7", "B0X.001\t5", 6, 7},
        // A name of more than 12 characters keeps its first 12.
        LineCase{"B0XYZ123.045EXTRA 5 6", "B0XYZ123.045", 5, 6},
        // A line of more than 80 characters keeps its first 80: the time
        // starting at column 76 keeps its first five digits.
        LineCase{"B0X.001 5" + std::string(66, ' ') + "123456789", "B0X.001", 5, 12345},
        LineCase{"B0X.001" + std::string(73, ' ') + " 5 6", "B0X.001", 0, 0}));

TEST_F(LoadDatabaseTest, LongMemberNameAndLongLineAreCutAndTheNextLineStillReads) {
  WriteDat({"A.001 1 2", "   B0XYZ777.045XYZ", std::string(85, ' ') + "B0HIDDEN.001", "B.001 3 4"});
  LoadDatabase(run_);
  ASSERT_EQ(Names(run_.BundleList), (std::vector<std::string>{"B.001", "A.001"}));
  // The blank long line is a member line whose name lies beyond column 80.
  EXPECT_EQ(Names(run_.BundleList->Next->Members), (std::vector<std::string>{"", "B0XYZ777.045"}));
  EXPECT_EQ(run_.BundleList->Size, 3);
}

TEST_F(LoadDatabaseTest, HandEditedEmptyLinesAndLeadingMemberLinesAreSkipped) {
  WriteFile(
      "HOPWARD.DAT",
      "\r\n   B0LOST.001\r\n   B0LOST.002\r\nA.001 1 2\r\n\r\n   M1\r\n\r\n\r\nB.001 3 4\r\n\r\n");
  LoadDatabase(run_);
  ASSERT_EQ(Names(run_.BundleList), (std::vector<std::string>{"B.001", "A.001"}));
  EXPECT_EQ(run_.BundleList->Members, nullptr);
  EXPECT_EQ(Names(run_.BundleList->Next->Members), (std::vector<std::string>{"M1"}));
  // Skipped lines take nothing from the heap: three entries were made.
  EXPECT_EQ(HeapInUse(), 3 * kBundleRecordHeapBytes);
}

TEST_F(LoadDatabaseTest, ReadsDosTextLineEnds) {
  // A bare CR ends a line, an LF elsewhere is a byte of the name, and 0x1A
  // ends the input.
  WriteFile("HOPWARD.DAT",
            "A.001 1 2\r   M1\n\r\nB.001 3 4\x1A"
            "C.001 5 6\r\n");
  LoadDatabase(run_);
  ASSERT_EQ(Names(run_.BundleList), (std::vector<std::string>{"B.001", "A.001"}));
  EXPECT_EQ(Names(run_.BundleList->Next->Members), (std::vector<std::string>{"M1\n"}));
}

// The budget is set small (a setting for tests only), so that it is filled
// by a few hundred lines.
TEST_F(LoadDatabaseTest, EveryEntryTakesOneRecordFromTheHeap) {
  SetTestHeapBudget(32768);
  std::string text;
  const int entries = HeapBudget() / kBundleRecordHeapBytes;
  for (int i = 0; i < entries / 2; ++i) text += "B0" + std::to_string(i) + ".001 1 2\r\n   M\r\n";
  WriteFile("HOPWARD.DAT", text);
  LoadDatabase(run_);
  EXPECT_EQ(HeapInUse(), HeapBudget());
}

TEST_F(LoadDatabaseTest, HeapRunningOutIsRuntimeError203) {
  SetTestHeapBudget(32768);
  std::string text;
  const int entries = HeapBudget() / kBundleRecordHeapBytes;
  for (int i = 0; i < entries / 2; ++i) text += "B0" + std::to_string(i) + ".001 1 2\r\n   M\r\n";
  WriteFile("HOPWARD.DAT", text + "   ONEMORE\r\n");
  EXPECT_EXIT(LoadDatabase(run_), ::testing::ExitedWithCode(203), "");
}

TEST_F(LoadDatabaseTest, DatabaseThatIsAFolderStopsTheRun) {
  MakeFolder("HOPWARD.DAT");
  EXPECT_EXIT(LoadDatabase(run_), ::testing::ExitedWithCode(5), "");
}

// A run's first database is not there yet: that is an empty list, told by
// the open itself; what is there but cannot be read stops the run as ever.
TEST_F(LoadDatabaseTest, ADatabaseNotThereYetIsAnEmptyListAndAFolderStillStopsTheRun) {
  EXPECT_FALSE(LoadDatabaseIfThere(run_));
  EXPECT_EQ(run_.BundleList, nullptr);
  EXPECT_FALSE(Exists("HOPWARD.DAT")) << "looking made nothing";

  WriteDat({"A.001 1 2", "B.001 3 4"});
  EXPECT_TRUE(LoadDatabaseIfThere(run_));
  EXPECT_EQ(Names(run_.BundleList), (std::vector<std::string>{"B.001", "A.001"}));

  std::remove(Host("HOPWARD.DAT").c_str());
  MakeFolder("HOPWARD.DAT");
  EXPECT_EXIT(LoadDatabaseIfThere(run_), ::testing::ExitedWithCode(5), "");
}

TEST_F(LoadDatabaseTest, FailedReadStopsTheRun) {
  WriteDat({"A.001 1 2"});
  EXPECT_EXIT(
      {
        InjectFault(kOpRead, 1, 101);
        LoadDatabase(run_);
      },
      ::testing::ExitedWithCode(101), "");
}

struct SizeCase {
  off_t Size;
  std::string Written;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << "size " << c.Size; }

class SizeFieldTest : public DbTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeFieldTest, IsWrittenInWidthSevenOrInFullAndReadsBack) {
  int32_t time = MakeBundle("B0BIG.001", GetParam().Size);
  FindOrAddBundle(run_, "B0BIG.001");
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), "B0BIG.001 " + GetParam().Written + " " + std::to_string(time) + "\r\n");

  NextRun();
  LoadDatabase(run_);
  ASSERT_NE(run_.BundleList, nullptr);
  EXPECT_EQ(run_.BundleList->Size, GetParam().Size);
  EXPECT_TRUE(FindOrAddBundle(run_, "B0BIG.001").Unchanged);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeFieldTest,
                         ::testing::Values(SizeCase{0, "      0"}, SizeCase{987, "    987"},
                                           SizeCase{1234567, "1234567"},
                                           SizeCase{123456789, "123456789"}));

// A bundle of 2 GiB has the size -2147483648 as 32 bits hold it: the one
// number FormatInteger writes that ParseInteger does not read.
TEST_F(SaveDatabaseTest, SizeOfTwoGibibytesSurvivesTheRoundTrip) {
  int32_t time = MakeBundle("B0HUGE.001", off_t{1} << 31);
  FindOrAddBundle(run_, "B0HUGE.001");
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), "B0HUGE.001 -2147483648 " + std::to_string(time) + "\r\n");

  NextRun();
  LoadDatabase(run_);
  ASSERT_NE(run_.BundleList, nullptr);
  EXPECT_EQ(run_.BundleList->Size, INT32_MIN);
  EXPECT_TRUE(FindOrAddBundle(run_, "B0HUGE.001").Unchanged);
}

TEST_F(SaveDatabaseTest, TimeFrom2044OnIsNegativeAndSurvivesTheRoundTrip) {
  int32_t time = MakeBundle("B0LATE.001", 42, Stamp{2050, 6, 1, 12, 0, 0});
  ASSERT_LT(time, 0);
  FindOrAddBundle(run_, "B0LATE.001");
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), "B0LATE.001      42 " + std::to_string(time) + "\r\n");

  NextRun();
  LoadDatabase(run_);
  ASSERT_NE(run_.BundleList, nullptr);
  EXPECT_EQ(run_.BundleList->Time, time);
  EXPECT_TRUE(FindOrAddBundle(run_, "B0LATE.001").Unchanged);
}

TEST_F(SaveDatabaseTest, NothingSeenLeavesAnEmptyFileInPlaceOfTheOldOne) {
  WriteDat({"A.001 1 2", "   M1"});
  LoadDatabase(run_);
  SaveDatabase(run_);
  EXPECT_TRUE(Exists("HOPWARD.DAT"));
  EXPECT_EQ(Dat(), "");

  NextRun();
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), "");
}

TEST_F(SaveDatabaseTest, FailedWriteStopsTheRun) {
  MakeBundle("B0X.001", 1);
  FindOrAddBundle(run_, "B0X.001");
  EXPECT_EXIT(
      {
        InjectFault(kOpWrite, 1, 101);
        SaveDatabase(run_);
      },
      ::testing::ExitedWithCode(101), "");
}

TEST_F(SaveDatabaseTest, ReadOnlyDatabaseStopsTheRunAndKeepsItsLines) {
  MakeBundle("B0X.001", 1);
  WriteDat({"A.001 1 2", "   M1"});
  ASSERT_EQ(chmod(Host("HOPWARD.DAT").c_str(), 0444), 0);
  LoadDatabase(run_);
  FindOrAddBundle(run_, "B0X.001");
  EXPECT_EXIT(SaveDatabase(run_), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(Dat(), JoinDosLines({"A.001 1 2", "   M1"}));
}

TEST_F(SaveDatabaseTest, MissingFolderStopsTheRun) {
  AssignText(run_.DatFile, "NODIR\\HOPWARD.DAT");
  EXPECT_EXIT(SaveDatabase(run_), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace hpw::testing
