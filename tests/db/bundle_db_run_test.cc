// The database over runs: which entry stands for a bundle, which members
// are known, and what the file holds after the run.
#include <ostream>
#include <string>

#include "db/bundle_db.h"
#include "db/db_fixture.h"
#include "platform/heap_budget.h"

namespace hpw::testing {
namespace {

using BundleDbRunTest = DbTest;

// Counts along Next alone, without going down into Members, and compares names exactly. It serves
// both the list of bundles and the members of one bundle, since both are chains of BundleRecord; a
// null head counts as 0.
int CountNamed(const BundleRecord* head, const std::string& name) {
  int count = 0;
  for (; head != nullptr; head = head->Next) count += head->Name == name ? 1 : 0;
  return count;
}

TEST_F(BundleDbRunTest, NewBundleGetsAnEntryAtTheHeadWithTheFoundKey) {
  WriteDat({"A.001 1 2"});
  LoadDatabase(run_);
  // The walk may hand over a name in any case; the entry takes the name the
  // search found.
  int32_t time = MakeBundle("B0XYZ123.045", 987);
  BundleLookup lookup = FindOrAddBundle(run_, "b0xyz123.045");

  EXPECT_FALSE(lookup.Unchanged);
  // An ASSERT, because the next line follows Next: only when the new entry heads the list is the
  // loaded A.001 sure to be behind it.
  ASSERT_EQ(lookup.Record, run_.BundleList);
  EXPECT_EQ(lookup.Record->Next->Name, "A.001");
  EXPECT_EQ(lookup.Record->Name, "B0XYZ123.045");
  EXPECT_EQ(lookup.Record->Size, 987);
  EXPECT_EQ(lookup.Record->Time, time);
  EXPECT_EQ(lookup.Record->Members, nullptr);
  EXPECT_TRUE(lookup.Record->SeenThisRun);
  EXPECT_FALSE(lookup.Record->Unchanged);
}

TEST_F(BundleDbRunTest, UnchangedBundleIsWrittenBackWithAllItsMembers) {
  // The bundle is made before the database, because its packed time goes into the line that has to
  // match it.
  int32_t time = MakeBundle("B0XYZ123.045", 987);
  WriteDat({TopLine("B0XYZ123.045", 987, time), "   B0M1.045", "   B0M2.045", "   B0M3.045"});
  LoadDatabase(run_);
  BundleRecord* loaded = run_.BundleList;

  BundleLookup lookup = FindOrAddBundle(run_, "B0XYZ123.045");
  EXPECT_TRUE(lookup.Unchanged);
  // The same pointer, and no second entry behind it, show that the loaded entry itself is answered
  // and not a copy.
  EXPECT_EQ(lookup.Record, loaded);
  EXPECT_TRUE(loaded->Unchanged);
  EXPECT_EQ(loaded->Next, nullptr);
  // The walk does not open an unchanged bundle, so no member is met; they are
  // kept all the same, in the reverse order of the file.
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), JoinDosLines({TopLine("B0XYZ123.045", 987, time), "   B0M3.045", "   B0M2.045",
                                 "   B0M1.045"}));
}

// The key of a nested bundle met, and how a member line writes it.
constexpr MemberKey kKey{120, 0xABCD1234u};
// The first number of the key is written in decimal, the second as eight upper-case hex digits.
// The leading blank parts the key from the name, so the text can be put straight after it.
const std::string kKeyText = " 120 ABCD1234";

TEST_F(BundleDbRunTest, ChangedBundleReusesItsEntryAndKeepsOnlyTheMembersMet) {
  MakeBundle("B0XYZ123.045", 500);
  // The line says 400 bytes and the file has 500, so the bundle counts as changed. Its entry is
  // reused and takes the size found, which is why 500 is expected below.
  WriteDat({"B0XYZ123.045     400 7", "   B0GONE.045", "   B0KEPT.045", "   B0ALSO.045"});
  LoadDatabase(run_);
  BundleRecord* loaded = run_.BundleList;

  BundleLookup lookup = FindOrAddBundle(run_, "B0XYZ123.045");
  EXPECT_FALSE(lookup.Unchanged);
  EXPECT_EQ(lookup.Record, loaded);
  EXPECT_EQ(CountNamed(run_.BundleList, "B0XYZ123.045"), 1);
  EXPECT_EQ(loaded->Size, 500);

  // Inside the bundle the walk meets one known nested bundle and a new one.
  EXPECT_TRUE(NoteMember("B0KEPT.045", kKey, lookup.Record));
  EXPECT_FALSE(NoteMember("B0NEW.045", kKey, lookup.Record));
  // The call before answered false but also added the member, so the same name and key are known
  // now, and the count stays at one.
  EXPECT_TRUE(NoteMember("B0NEW.045", kKey, lookup.Record));
  EXPECT_EQ(CountNamed(lookup.Record->Members, "B0NEW.045"), 1);

  // Re-packing changes the bundle; the entry follows it.
  int32_t repacked = MakeBundle("B0XYZ123.045", 650, Stamp{2024, 3, 15, 11, 0, 0});
  // Only size and time are brought up to date. The entry stays marked as changed, so that saving
  // still drops the members not met.
  RecordBundleState(lookup.Record, 650, repacked);
  EXPECT_EQ(lookup.Record->Size, 650);
  EXPECT_EQ(lookup.Record->Time, repacked);
  EXPECT_FALSE(lookup.Record->Unchanged);

  SaveDatabase(run_);
  // B0NEW comes first because a new member goes to the head of the list. B0KEPT was loaded without
  // a key and has gained the one it was met with; B0GONE and B0ALSO were not met and are gone.
  EXPECT_EQ(Dat(), JoinDosLines({TopLine("B0XYZ123.045", 650, repacked), "   B0NEW.045" + kKeyText,
                                 "   B0KEPT.045" + kKeyText}));

  // The next run finds the bundle as it was left.
  NextRun();
  LoadDatabase(run_);
  EXPECT_TRUE(FindOrAddBundle(run_, "B0XYZ123.045").Unchanged);
}

TEST_F(BundleDbRunTest, ChangedBundleTakesTheLastEntryOfItsName) {
  // The size of 10 agrees with the first line of the file, but the packed time is not 1, so none
  // of the three entries matches.
  MakeBundle("B0X.001", 10);
  // Loaded in reverse: the list is 30, 20, 10 in sizes; the last of the name
  // in the list is the first line of the file.
  WriteDat({"B0X.001 10 1", "   M10", "B0X.001 20 2", "   M20", "B0X.001 30 3"});
  LoadDatabase(run_);
  BundleRecord* last = run_.BundleList->Next->Next;

  BundleLookup lookup = FindOrAddBundle(run_, "B0X.001");
  EXPECT_FALSE(lookup.Unchanged);
  EXPECT_EQ(lookup.Record, last);
  // M10 stands under the first line of the file only, so finding it proves that the members of the
  // right entry are searched.
  EXPECT_TRUE(NoteMember("M10", kKey, lookup.Record));
  EXPECT_EQ(CountNamed(run_.BundleList, "B0X.001"), 3);
}

// After loading, the list is NEWER's entry, the one of size 20, then OLDER's. The first and the
// last both match, and the search must end at the first. The other two are not marked as seen, so
// saving drops them.
TEST_F(BundleDbRunTest, MatchStopsTheSearchAtTheFirstEntryWithTheSameKey) {
  int32_t time = MakeBundle("B0X.001", 10);
  WriteDat({TopLine("B0X.001", 10, time), "   OLDER", "B0X.001 20 2", TopLine("B0X.001", 10, time),
            "   NEWER"});
  LoadDatabase(run_);

  BundleLookup lookup = FindOrAddBundle(run_, "B0X.001");
  EXPECT_TRUE(lookup.Unchanged);
  EXPECT_EQ(lookup.Record, run_.BundleList);
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), JoinDosLines({TopLine("B0X.001", 10, time), "   NEWER"}));
}

TEST_F(BundleDbRunTest, BundleGoneFromTheFolderIsDroppedWithItsMembers) {
  int32_t time = MakeBundle("G0STAY.001", 30);
  // B0SENT.001 is never looked up in this run. That alone is what drops it: saving writes the
  // entries that a lookup has marked as seen.
  WriteDat({"B0SENT.001      20 5", "   B0SENTM.001", TopLine("G0STAY.001", 30, time),
            "   G0STAYM.001"});
  LoadDatabase(run_);
  EXPECT_TRUE(FindOrAddBundle(run_, "G0STAY.001").Unchanged);
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), JoinDosLines({TopLine("G0STAY.001", 30, time), "   G0STAYM.001"}));
}

TEST_F(BundleDbRunTest, NewEntriesComeOutFirstTheLastMadeFirst) {
  int32_t t1 = MakeBundle("B0ONE.001", 1);
  int32_t t2 = MakeBundle("B0TWO.001", 2);
  int32_t t3 = MakeBundle("B0OLD.001", 3);
  WriteDat({TopLine("B0OLD.001", 3, t3)});
  LoadDatabase(run_);
  BundleLookup one = FindOrAddBundle(run_, "B0ONE.001");
  NoteMember("B0IN.001", kKey, one.Record);
  // Looking up a known bundle does not move its entry. The list goes from OLD to ONE, OLD and then
  // to TWO, ONE, OLD, and is written in that order.
  FindOrAddBundle(run_, "B0OLD.001");
  FindOrAddBundle(run_, "B0TWO.001");
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), JoinDosLines({TopLine("B0TWO.001", 2, t2), TopLine("B0ONE.001", 1, t1),
                                 "   B0IN.001" + kKeyText, TopLine("B0OLD.001", 3, t3)}));
}

struct MemberCase {
  std::string Recorded;
  std::string Met;
  bool Known;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MemberCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.Recorded << " met as " << c.Met; }

class MemberNameTest : public DbTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(MemberNameTest, ComparesExactly) {
  int32_t time = MakeBundle("B0TOP.001", 99);
  WriteDat({"B0TOP.001 1 1", "   " + GetParam().Recorded});
  LoadDatabase(run_);
  BundleLookup lookup = FindOrAddBundle(run_, "B0TOP.001");
  ASSERT_FALSE(lookup.Unchanged);
  // Measured after the lookup, so that the difference is what NoteMember alone takes: nothing for
  // a known member, one record for a new one.
  const int heap_before = HeapInUse();
  const BoundedString<12> met(GetParam().Met);
  EXPECT_EQ(NoteMember(met, kKey, lookup.Record), GetParam().Known);
  EXPECT_EQ(HeapInUse() - heap_before, GetParam().Known ? 0 : kBundleRecordHeapBytes);

  // Of a changed bundle only the member met is written back.
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), JoinDosLines({TopLine("B0TOP.001", 99, time), "   " + met.Str() + kKeyText}));
}

// Names that differ in case, or by one missing character, are different members. In the last case
// the 13 characters of B0XYZ777.0456 are cut to B0XYZ777.045, which equals the name recorded.
INSTANTIATE_TEST_SUITE_P(Names, MemberNameTest,
                         ::testing::Values(MemberCase{"b0xyz777.045", "B0XYZ777.045", false},
                                           MemberCase{"B0XYZ777.045", "b0xyz777.045", false},
                                           MemberCase{"B0XYZ777.045", "B0XYZ777.04", false},
                                           MemberCase{"b0xyz777.045", "b0xyz777.045", true},
                                           MemberCase{"B0XYZ777.045", "B0XYZ777.045", true},
                                           // A name met is cut to 12 like a name loaded.
                                           MemberCase{"B0XYZ777.045", "B0XYZ777.0456", true}));

TEST_F(BundleDbRunTest, NonNumericEntryCountsAsChangedOnceAndIsPutRight) {
  int32_t time = MakeBundle("B0X.001", 44);
  // The time is the true one, so the unreadable size is the only reason for the entry to count as
  // changed.
  WriteDat({"B0X.001 forty-four " + std::to_string(time), "   B0M.001"});
  LoadDatabase(run_);
  BundleRecord* loaded = run_.BundleList;
  BundleLookup lookup = FindOrAddBundle(run_, "B0X.001");
  EXPECT_FALSE(lookup.Unchanged);
  EXPECT_EQ(lookup.Record, loaded);
  EXPECT_EQ(loaded->Size, 44);
  SaveDatabase(run_);
  EXPECT_EQ(Dat(), JoinDosLines({TopLine("B0X.001", 44, time)}));
}

TEST_F(BundleDbRunTest, VanishedBundleKeepsTheEarlierValues) {
  // No file B0X.001 is made, so the lookup finds no size or time to put in the entry. It still
  // answers the loaded entry, and members can be noted in it.
  WriteDat({"B0X.001 10 20", "   B0M.001"});
  LoadDatabase(run_);
  BundleRecord* loaded = run_.BundleList;

  BundleLookup lookup = FindOrAddBundle(run_, "B0X.001");
  EXPECT_FALSE(lookup.Unchanged);
  EXPECT_EQ(lookup.Record, loaded);
  EXPECT_EQ(loaded->Size, 10);
  EXPECT_EQ(loaded->Time, 20);
  EXPECT_TRUE(NoteMember("B0M.001", kKey, loaded));

  EXPECT_EQ(loaded->Size, 10);
  EXPECT_EQ(loaded->Time, 20);
  EXPECT_EQ(loaded->Name, "B0X.001");
}

TEST_F(BundleDbRunTest, RecordBundleStateChangesOnlySizeAndTime) {
  MakeBundle("B0X.001", 5);
  // Nothing has been loaded here; the lookup works on an empty list and makes its first entry.
  BundleLookup lookup = FindOrAddBundle(run_, "B0X.001");
  NoteMember("B0M.001", kKey, lookup.Record);
  // The seconds are even because DOS time counts in steps of two.
  int32_t time = MakeBundle("B0X.001", 6000, Stamp{2030, 1, 2, 3, 4, 6});
  RecordBundleState(lookup.Record, 6000, time);
  EXPECT_EQ(lookup.Record->Size, 6000);
  EXPECT_EQ(lookup.Record->Time, time);
  EXPECT_EQ(lookup.Record->Name, "B0X.001");
  EXPECT_TRUE(lookup.Record->SeenThisRun);
  EXPECT_FALSE(lookup.Record->Unchanged);
  ASSERT_NE(lookup.Record->Members, nullptr);
  EXPECT_EQ(lookup.Record->Members->Name, "B0M.001");
}

TEST_F(BundleDbRunTest, KnownEntriesTakeNothingFromTheHeap) {
  int32_t time = MakeBundle("B0X.001", 5);
  WriteDat({TopLine("B0X.001", 5, time), "   B0M.001"});
  LoadDatabase(run_);
  // Takes all that is left of the budget, so a single record more would end the program with error
  // 203.
  HeapTake(HeapBudget() - HeapInUse());
  BundleLookup lookup = FindOrAddBundle(run_, "B0X.001");
  EXPECT_TRUE(NoteMember("B0M.001", kKey, lookup.Record));
  EXPECT_EQ(HeapInUse(), HeapBudget());
}

TEST_F(BundleDbRunTest, NewBundleWithTheHeapFullIsRuntimeError203) {
  MakeBundle("B0X.001", 5);
  SetTestHeapBudget(32768);
  // Leaves room for exactly one record. B0X.001 takes it, and B0Y.001 is the first to find the
  // heap full.
  HeapTake(HeapBudget() - kBundleRecordHeapBytes);
  FindOrAddBundle(run_, "B0X.001");
  MakeBundle("B0Y.001", 5);
  // The call runs in a child process, so the exit with code 203 does not end the test program.
  EXPECT_EXIT(FindOrAddBundle(run_, "B0Y.001"), ::testing::ExitedWithCode(203), "");
}

TEST_F(BundleDbRunTest, NewMemberWithTheHeapFullIsRuntimeError203) {
  MakeBundle("B0X.001", 5);
  // The bundle's entry is made while there is still room, so that the member is what fails.
  BundleLookup lookup = FindOrAddBundle(run_, "B0X.001");
  SetTestHeapBudget(32768);
  HeapTake(HeapBudget() - HeapInUse());
  EXPECT_EXIT(NoteMember("B0M.001", kKey, lookup.Record), ::testing::ExitedWithCode(203), "");
}

// Nested bundles are told apart by name and key; a line of an older run
// without a key is matched by its name and gains the key.
TEST_F(BundleDbRunTest, NestedBundlesAreKnownByNameAndKey) {
  const int32_t time = MakeBundle("B0TOP.001", 99);
  WriteDat({"B0TOP.001 1 1", "   G0OLD.001", "   G0SAME.001 120 ABCD1234",
            "   G0REUSED.001 120 ABCD1234", "   G0BIG.001 -2147483648 0000FFFF"});
  LoadDatabase(run_);
  BundleLookup lookup = FindOrAddBundle(run_, "B0TOP.001");
  EXPECT_TRUE(NoteMember("G0OLD.001", kKey, lookup.Record)) << "no key: by name";
  EXPECT_TRUE(NoteMember("G0SAME.001", kKey, lookup.Record));
  // The name and the first number agree, but the second differs by one, so this is a new member.
  // The next call changes the first number instead; both halves of the key count.
  EXPECT_FALSE(NoteMember("G0REUSED.001", MemberKey{120, 0xABCD1235u}, lookup.Record))
      << "another bundle under a reused name";
  EXPECT_FALSE(NoteMember("G0REUSED.001", MemberKey{121, 0xABCD1234u}, lookup.Record));
  // The first number is written as a signed 32-bit value, so 0x80000000 stands in the file as
  // -2147483648 and must read back to the same bits.
  EXPECT_TRUE(NoteMember("G0BIG.001", MemberKey{0x80000000u, 0xFFFF}, lookup.Record));
  SaveDatabase(run_);
  // The two new members come first, the later one at the head, then the loaded ones in reverse.
  // The loaded G0REUSED.001 was met under neither of its new keys and is dropped.
  EXPECT_EQ(Dat(),
            JoinDosLines({TopLine("B0TOP.001", 99, time), "   G0REUSED.001 121 ABCD1234",
                          "   G0REUSED.001 120 ABCD1235", "   G0BIG.001 -2147483648 0000FFFF",
                          "   G0SAME.001 120 ABCD1234", "   G0OLD.001 120 ABCD1234"}));
}

TEST_F(BundleDbRunTest, AKeyThatDoesNotReadLeavesTheLineAnOlderOne) {
  MakeBundle("B0TOP.001", 99);
  WriteDat(
      {"B0TOP.001 1 1", "   G0A.001 12 abcd1234", "   G0B.001 x 0000FFFF", "   G0C.001 12 FFFF"});
  LoadDatabase(run_);
  BundleLookup lookup = FindOrAddBundle(run_, "B0TOP.001");
  // The keys fail by lower-case hex, a first number that is no number, and four hex digits instead
  // of eight. None of them agrees with kKey, so a match can come from the name alone.
  for (const char* name : {"G0A.001", "G0B.001", "G0C.001"}) {
    EXPECT_TRUE(NoteMember(name, kKey, lookup.Record)) << name << ": matched by its name";
  }
}

// A top-level bundle given up keeps the members it had, under a time that
// matches no bundle, and not those met for the first time this run.
TEST_F(BundleDbRunTest, AGivenUpBundleKeepsItsEarlierMembersOnly) {
  MakeBundle("B0TOP.001", 99);
  MakeBundle("B0NEW.001", 5);
  WriteDat({"B0TOP.001 1 1", "   G0KNOWN.001 120 ABCD1234", "   G0UNMET.001"});
  LoadDatabase(run_);
  BundleLookup top = FindOrAddBundle(run_, "B0TOP.001");
  EXPECT_TRUE(NoteMember("G0KNOWN.001", kKey, top.Record));
  EXPECT_FALSE(NoteMember("G0FRESH.001", kKey, top.Record));
  ForgetBundle(top.Record);
  BundleLookup fresh = FindOrAddBundle(run_, "B0NEW.001");
  // Members are looked for in the given entry only: G0FRESH.001 was just noted under B0TOP.001 and
  // is still new here.
  EXPECT_FALSE(NoteMember("G0FRESH.001", kKey, fresh.Record));
  ForgetBundle(fresh.Record);
  SaveDatabase(run_);
  // G0UNMET.001 stays although it was not met, unlike in a bundle that is merely changed.
  // B0NEW.001 had no earlier members, so no line is written for it at all.
  EXPECT_EQ(Dat(),
            JoinDosLines({"B0TOP.001      99 0", "   G0UNMET.001", "   G0KNOWN.001 120 ABCD1234"}));
  NextRun();
  LoadDatabase(run_);
  BundleLookup again = FindOrAddBundle(run_, "B0TOP.001");
  // The size of 99 still agrees; the recorded time of 0 is what keeps the entry from matching.
  EXPECT_FALSE(again.Unchanged) << "handled afresh";
  EXPECT_TRUE(NoteMember("G0KNOWN.001", kKey, again.Record)) << "but its nested bundle is known";
}

}  // namespace
}  // namespace hpw::testing
