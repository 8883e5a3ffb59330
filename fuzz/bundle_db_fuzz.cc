// The database loader on any HOPWARD.DAT, as a hand-edited or damaged file
// may be: every non-empty line becomes one entry (a member line before the
// first bundle is passed over) with the name, size and time its words give,
// in reverse order; saved with every bundle seen and unchanged, the file
// loads back to the same entries, in the original order.
//
// A file of more entries than the memory budget holds ends the run with
// error 203 by design; such inputs are not tried.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "context/run_context.h"
#include "db/bundle_db.h"
#include "fuzz_support.h"
#include "platform/dos_file.h"
#include "platform/heap_budget.h"
#include "text/integer_text.h"

namespace hpw::fuzz {
namespace {

// A nested bundle's line: its name, and the size and checksum of the
// bundle around it when both words read (eight upper-case hexadecimal
// digits for the checksum); a line without them fits any bundle of its name.
struct ExpectedMember {
  std::string Name;
  bool HasKey = false;
  int32_t Size = 0;
  uint32_t Crc = 0;
};

struct ExpectedEntry {
  std::string Name;
  int32_t Size = 0;
  int32_t Time = 0;
  std::vector<ExpectedMember> Members;  // in file order
};

// ParseInteger's value, except for the text FormatInteger writes for the
// smallest number, which the loader takes back as that number.
int32_t NumberOf(std::string_view word) {
  if (word == "-2147483648") return INT32_MIN;
  return ParseInteger(word).Value;
}

std::string WordOf(std::string_view line, int n) {
  std::vector<std::string_view> words = BlankWords(line);
  if (static_cast<size_t>(n) > words.size()) return std::string();
  return std::string(words[static_cast<size_t>(n) - 1]);
}

bool ReadsAsCrc(const std::string& word, uint32_t* crc) {
  if (word.size() != 8) return false;
  *crc = 0;
  for (const char c : word) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(c >= 'A' && c <= 'F')) return false;
    *crc = *crc << 4 | static_cast<uint32_t>(digit ? c - '0' : c - 'A' + 10);
  }
  return true;
}

ExpectedMember MemberOf(std::string_view line) {
  ExpectedMember member;
  member.Name = WordOf(line, 1).substr(0, 12);
  const std::string size = WordOf(line, 2);
  const bool size_reads =
      !size.empty() && (ParseInteger(size).ErrorPosition == 0 || size == "-2147483648");
  member.HasKey = size_reads && ReadsAsCrc(WordOf(line, 3), &member.Crc);
  if (member.HasKey) member.Size = NumberOf(size);
  return member;
}

std::string MemberLine(const ExpectedMember& member) {
  std::string line = "   " + member.Name;
  if (!member.HasKey) return line;
  char key[32];
  std::snprintf(key, sizeof key, " %d %08X", static_cast<int>(member.Size),
                static_cast<unsigned>(member.Crc));
  return line + key;
}

// The entries in file order, as the lines (cut to 80 bytes) give them.
std::vector<ExpectedEntry> ExpectedEntries(std::string_view file, size_t* records) {
  std::vector<ExpectedEntry> entries;
  *records = 0;
  for (const DosLine& whole : SplitDosText(file)) {
    std::string_view line = whole.Text.substr(0, 80);
    if (line.empty()) continue;
    if (line[0] == ' ') {
      if (entries.empty()) continue;
      entries.back().Members.push_back(MemberOf(line));
      ++*records;
      continue;
    }
    ExpectedEntry entry;
    entry.Name = WordOf(line, 1).substr(0, 12);
    entry.Size = NumberOf(WordOf(line, 2));
    entry.Time = NumberOf(WordOf(line, 3));
    entries.push_back(entry);
    ++*records;
  }
  return entries;
}

// The loaded list, which holds the entries in the reverse of file order,
// against the entries in file order.
void CheckLoaded(const BundleRecord* list, const std::vector<ExpectedEntry>& entries) {
  const BundleRecord* record = list;
  for (size_t i = entries.size(); i-- > 0;) {
    FUZZ_CHECK(record != nullptr);
    const ExpectedEntry& want = entries[i];
    FUZZ_CHECK(record->Name == want.Name);
    FUZZ_CHECK(record->Size == want.Size);
    FUZZ_CHECK(record->Time == want.Time);
    FUZZ_CHECK(!record->SeenThisRun && !record->Unchanged);
    const MemberRecord* member = record->Members;
    for (size_t m = want.Members.size(); m-- > 0;) {
      FUZZ_CHECK(member != nullptr);
      FUZZ_CHECK(member->Name == want.Members[m].Name);
      FUZZ_CHECK(member->HasKey == want.Members[m].HasKey);
      if (member->HasKey) {
        FUZZ_CHECK(static_cast<int32_t>(member->Key.Size) == want.Members[m].Size);
        FUZZ_CHECK(member->Key.Crc == want.Members[m].Crc);
      }
      FUZZ_CHECK(!member->SeenThisRun);
      member = member->Next;
    }
    FUZZ_CHECK(member == nullptr);
    record = record->Next;
  }
  FUZZ_CHECK(record == nullptr);
}

void FreeList(BundleRecord* list) {
  while (list != nullptr) {
    BundleRecord* next = list->Next;
    FreeList(list->Members);
    delete list;
    list = next;
  }
}

std::string TopLevelLine(const ExpectedEntry& entry) {
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, " %7d %d", static_cast<int>(entry.Size),
                static_cast<int>(entry.Time));
  return entry.Name + numbers;
}

}  // namespace
}  // namespace hpw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hpw;
  using namespace hpw::fuzz;
  const std::string& root = DriveRoot();
  EnterHostFolder(root);
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  size_t records = 0;
  const std::vector<ExpectedEntry> entries = ExpectedEntries(file, &records);
  if (records * kBundleRecordHeapBytes > static_cast<size_t>(kHeapBudgetBytes)) return -1;
  WriteHostFile(root + "/HOPWARD.DAT", file);

  HeapReset();
  RunContext run;
  AssignText(run.DatFile, "C:\\HOPWARD.DAT");
  LoadDatabase(run);
  FUZZ_CHECK(HeapInUse() == static_cast<int>(records) * kBundleRecordHeapBytes);
  CheckLoaded(run.BundleList, entries);

  // Every bundle seen and found unchanged: the whole database is written,
  // in list order, which is the reverse of the file's.
  for (BundleRecord* record = run.BundleList; record != nullptr; record = record->Next) {
    record->SeenThisRun = true;
    record->Unchanged = true;
  }
  SaveDatabase(run);
  std::string want;
  for (size_t i = entries.size(); i-- > 0;) {
    want += TopLevelLine(entries[i]) + "\r\n";
    for (size_t m = entries[i].Members.size(); m-- > 0;)
      want += MemberLine(entries[i].Members[m]) + "\r\n";
  }
  const std::string saved = ReadHostFile(root + "/HOPWARD.DAT");
  FUZZ_CHECK(saved == want);
  FreeList(run.BundleList);

  // Loaded again, the saved file gives the entries in their first order.
  HeapReset();
  RunContext again;
  AssignText(again.DatFile, "C:\\HOPWARD.DAT");
  LoadDatabase(again);
  std::vector<ExpectedEntry> reversed(entries.rbegin(), entries.rend());
  for (ExpectedEntry& entry : reversed) std::reverse(entry.Members.begin(), entry.Members.end());
  CheckLoaded(again.BundleList, reversed);
  FreeList(again.BundleList);
  HeapReset();
  return 0;
}
