// LoadDatabase and SaveDatabase with each of their file operations failing
// in turn: a load never changes the file and never answers a part of it as
// the whole; a save leaves the old file, or the start of the new one that
// the next run can load, and the next save writes the whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "db_fixture.h"
#include "support/fault_sweep.h"

namespace hpw::testing {
namespace {

// The list as text: each bundle with its size and time, its members after it.
std::string ListText(const BundleRecord* head) {
  std::string text;
  for (const BundleRecord* r = head; r != nullptr; r = r->Next) {
    text += r->Name.Str() + " " + std::to_string(r->Size) + " " + std::to_string(r->Time) + "\n";
    for (const BundleRecord* m = r->Members; m != nullptr; m = m->Next)
      text += "  " + m->Name.Str() + "\n";
  }
  return text;
}

// Bundles, some with members, enough that the file is longer than one
// buffer of the text reader and writer (and within the heap's budget).
std::string DatabaseText(int first_number) {
  std::string text;
  for (int i = 0; i < 700; ++i) {
    const std::string number = std::to_string(first_number + i);
    text += JoinDosLines(
        {TopLine("B0A" + std::string(5 - number.size(), '0') + number + ".001", 1000 + i, 42 + i)});
    if (i % 100 == 0)
      text += JoinDosLines({"   B0M" + number + ".001", "   G0N" + number + ".001"});
  }
  return text;
}

using BundleDbFaultTest = DbTest;

TEST_F(BundleDbFaultTest, AFailedCallOfALoadLeavesTheFileAndNeverAnswersPartOfIt) {
  const std::string dat = DatabaseText(1);
  auto load_and_tell = [this] {
    LoadDatabase(run_);
    std::ofstream(Host("LOADED.TXT"), std::ios::binary) << ListText(run_.BundleList);
  };
  WriteFile("HOPWARD.DAT", dat);
  ASSERT_EQ(TryWithoutFault(load_and_tell).Outcome, FaultOutcome::kLivedWith);
  const std::string whole = ReadFile("LOADED.TXT");
  ASSERT_NE(whole.find("B0A00301.001 1300 342\n  G0N301.001\n  B0M301.001\n"), std::string::npos)
      << whole;

  auto prepare = [&] {
    WriteFile("HOPWARD.DAT", dat);
    std::remove(Host("LOADED.TXT").c_str());
  };
  auto check = [&](FileOpKind, int, const FaultTrial& trial) {
    std::string faults;
    if (Dat() != dat) faults += "the load changed the file\n";
    if (trial.Outcome == FaultOutcome::kLivedWith && ReadFile("LOADED.TXT") != whole) {
      faults += "the load went on with a part of the file\n";
    }
    if (TryWithoutFault(load_and_tell).Outcome != FaultOutcome::kLivedWith ||
        ReadFile("LOADED.TXT") != whole) {
      faults += "the next load did not read the whole file\n";
    }
    return faults;
  };
  const SweepResult sweep = SweepEveryCall(prepare, load_and_tell, check);
  std::printf("LoadDatabase: %d failed calls tried\n", sweep.Trials);
  EXPECT_GE(sweep.Trials, 4);
  EXPECT_EQ(sweep.Faults, "");
}

TEST_F(BundleDbFaultTest, AFailedCallOfASaveLeavesTheOldFileOrALoadableStartOfTheNew) {
  // The list to save is the one an earlier file gives, every entry seen.
  const std::string old_dat = DatabaseText(1);
  WriteFile("HOPWARD.DAT", DatabaseText(5000));
  LoadDatabase(run_);
  for (BundleRecord* r = run_.BundleList; r != nullptr; r = r->Next) {
    r->SeenThisRun = true;
    for (BundleRecord* m = r->Members; m != nullptr; m = m->Next) m->SeenThisRun = true;
  }
  auto save = [this] { SaveDatabase(run_); };
  WriteFile("HOPWARD.DAT", old_dat);
  ASSERT_EQ(TryWithoutFault(save).Outcome, FaultOutcome::kLivedWith);
  const std::string new_dat = Dat();
  ASSERT_GT(new_dat.size(), 16384u);
  ASSERT_NE(new_dat, old_dat);

  auto prepare = [&] { WriteFile("HOPWARD.DAT", old_dat); };
  auto load = [this] {
    NextRun();
    LoadDatabase(run_);
  };
  auto check = [&](FileOpKind, int, const FaultTrial& trial) {
    std::string faults;
    const std::string left = Exists("HOPWARD.DAT") ? Dat() : "<none>";
    if (left != old_dat && new_dat.rfind(left, 0) != 0) {
      faults += "the file holds neither the old database nor the start of the new\n";
    }
    if (trial.Outcome == FaultOutcome::kLivedWith && left != new_dat)
      faults += "the save went on and wrote a part\n";
    // What was written so far, a line perhaps cut, reads as a smaller
    // database: the next run does not stop on it.
    if (TryWithoutFault(load).Outcome != FaultOutcome::kLivedWith) {
      faults += "the next run cannot load what the save left\n";
    }
    if (TryWithoutFault(save).Outcome != FaultOutcome::kLivedWith || Dat() != new_dat) {
      faults += "the next save did not write the whole database\n";
    }
    return faults;
  };
  const SweepResult sweep = SweepEveryCall(prepare, save, check);
  std::printf("SaveDatabase: %d failed calls tried\n", sweep.Trials);
  EXPECT_GE(sweep.Trials, 4);
  EXPECT_EQ(sweep.Faults, "");
}

}  // namespace
}  // namespace hpw::testing
