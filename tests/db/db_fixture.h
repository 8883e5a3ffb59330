// A temporary drive with a RunContext whose database file is HOPWARD.DAT in
// the current folder, and bundles made there with a chosen size and time.
#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>

#include "db/bundle_db.h"
#include "platform/dos_file.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "platform/heap_budget.h"
#include "support/dos_lines.h"
#include "support/temp_drive.h"

namespace hpw::testing {

// A local date and time that a bundle file is given as its last change.
struct Stamp {
  int Year = 2024, Month = 3, Day = 15, Hour = 10, Minute = 20, Second = 30;
};

// The packed DOS date-time of a stamp, worked out here by hand so that the
// tests do not lean on the platform's own packing.
inline int32_t Packed(const Stamp& s) {
  uint32_t date = static_cast<uint32_t>(((s.Year - 1980) << 9) | (s.Month << 5) | s.Day);
  uint32_t time = static_cast<uint32_t>((s.Hour << 11) | (s.Minute << 5) | (s.Second / 2));
  return static_cast<int32_t>(date << 16 | time);
}

// The top-level line of a bundle, formatted independently of the code under
// test: name, size right-aligned in 7, time.
inline std::string TopLine(const std::string& name, long long size, int32_t time) {
  char line[80];
  std::snprintf(line, sizeof line, "%s %7lld %d", name.c_str(), size, static_cast<int>(time));
  return line;
}

inline void FreeRecords(BundleRecord* head) {
  while (head != nullptr) {
    FreeRecords(head->Members);
    BundleRecord* next = head->Next;
    delete head;
    head = next;
  }
}

class DbTest : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    HeapReset();
    ClearFaults();
    AssignText(run_.DatFile, "HOPWARD.DAT");
  }

  void TearDown() override {
    FreeRecords(run_.BundleList);
    run_.BundleList = nullptr;
    ClearFaults();
    HeapReset();
    SetTestHeapBudget(0);
    TempDriveTest::TearDown();
  }

  // Starts the next run: the entries of this one go, the file stays.
  void NextRun() {
    FreeRecords(run_.BundleList);
    run_ = RunContext{};
    HeapReset();
    AssignText(run_.DatFile, "HOPWARD.DAT");
  }

  void WriteDat(std::initializer_list<std::string> lines) {
    WriteFile("HOPWARD.DAT", JoinDosLines(lines));
  }
  std::string Dat() const { return ReadFile("HOPWARD.DAT"); }

  // A bundle in the current folder with the given size (sparse, so that
  // sizes beyond 7 digits cost nothing) and time of last change. Answers its
  // packed time.
  int32_t MakeBundle(const std::string& name, off_t size, const Stamp& stamp = Stamp{}) {
    WriteFile(name, "");
    EXPECT_EQ(truncate(Host(name).c_str(), size), 0);
    struct tm local = {};
    local.tm_year = stamp.Year - 1900;
    local.tm_mon = stamp.Month - 1;
    local.tm_mday = stamp.Day;
    local.tm_hour = stamp.Hour;
    local.tm_min = stamp.Minute;
    local.tm_sec = stamp.Second;
    local.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = mktime(&local);
    EXPECT_EQ(utime(Host(name).c_str(), &times), 0);
    return Packed(stamp);
  }

  RunContext run_;
};

}  // namespace hpw::testing
