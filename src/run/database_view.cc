/*
 * Prints the bundle database as text and ends the process. ShowDatabase loads the file into
 * run.BundleList, and DatabaseText walks that list and the member list of each bundle, turning
 * both round with InFileOrder and writing times with PackedTimeText.
 */
#include "run/database_view.h"

#include <cstdio>
#include <vector>

#include "db/bundle_db.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/process.h"

namespace hpw {

namespace {

std::string TwoDigits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// The list is kept with the newest entry in front; the file, and a person,
// read it the other way.
template <typename Record>
std::vector<const Record*> InFileOrder(const Record* head) {
  // The pointers are borrowed from the list, so the result is valid only while its records live.
  std::vector<const Record*> records;
  for (const Record* record = head; record != nullptr; record = record->Next) {
    records.insert(records.begin(), record);
  }
  return records;
}

}  // namespace

std::string PackedTimeText(int32_t packed) {
  // Made unsigned before shifting: from 2044 on the year field sets the top bit, and a negative
  // value would shift in ones. For 0x5D9A25F9 the date is 0x5D9A, giving 1980 + 46, month 12, day
  // 26; the time 0x25F9 gives 04:47 and 25, doubled to 50 seconds.
  const uint32_t bits = static_cast<uint32_t>(packed);
  const unsigned date = bits >> 16;
  const unsigned time = bits & 0xFFFF;
  return std::to_string(1980 + (date >> 9)) + "-" + TwoDigits((date >> 5) & 15) + "-" +
         TwoDigits(date & 31) + " " + TwoDigits(time >> 11) + ":" + TwoDigits((time >> 5) & 63) +
         ":" + TwoDigits((time & 31) * 2);
}

std::string DatabaseText(const RunContext& run) {
  std::string text;
  const std::vector<const BundleRecord*> bundles = InFileOrder(run.BundleList);
  for (const BundleRecord* bundle : bundles) {
    // The padding needs a name of at most 13 bytes, as the difference is unsigned. An 8.3 name has
    // at most 12, which leaves at least one blank.
    text += bundle->Name.Str() + std::string(13 - bundle->Name.Str().size(), ' ') +
            std::to_string(bundle->Size) + " bytes  " + PackedTimeText(bundle->Time) + "\n";
    for (const MemberRecord* member : InFileOrder(bundle->Members)) {
      text += "    inside: " + member->Name.Str() + "\n";
    }
  }
  return text + std::to_string(bundles.size()) + " bundles\n";
}

void ShowDatabase(RunContext& run, const StartPaths& paths) {
  const std::string path = BoundedString<80>(paths.Database.Path).Str();
  std::printf("%s (%s, from %s)\n", FullDosPath(path).c_str(),
              ResolveDosPath(path).HostPath.c_str(), paths.Database.Variable.c_str());
  if (!FileExists(path)) {
    std::printf("no database yet: the next run handles every bundle\n");
    std::fflush(stdout);
    DosExit(0);
  }
  AssignText(run.DatFile, path);
  LoadDatabase(run);
  std::fputs(DatabaseText(run).c_str(), stdout);
  std::fflush(stdout);
  DosExit(0);
}

}  // namespace hpw
