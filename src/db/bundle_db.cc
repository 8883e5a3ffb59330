#include "db/bundle_db.h"

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_search.h"
#include "platform/heap_budget.h"
#include "platform/read_lines.h"
#include "text/integer_text.h"
#include "text/words.h"

namespace hpw {

namespace {

using DatLine = BoundedString<80>;
using BundleName = BoundedString<12>;

// Member lines begin with these blanks; top-level lines begin with the name.
constexpr std::string_view kMemberIndent = "   ";
constexpr int kSizeWidth = 7;

static_assert(sizeof(BundleRecord) + kAllocatorHeaderBytes <= kBundleRecordHeapBytes,
              "the heap budget counts an entry at what the allocator takes for it");

// Entries live until the process ends, so they are counted against the heap
// budget and never given back.
BundleRecord* NewRecord() {
  HeapTake(kBundleRecordHeapBytes);
  return new BundleRecord;
}

// New entries always go in at the head; this is why each run reverses the
// order of the file's lines.
void PushFront(BundleRecord** head, BundleRecord* record) {
  record->Next = *head;
  *head = record;
}

// The key of a bundle as the folder search sees it now.
struct FoundBundle {
  bool Found = false;
  BundleName Name;
  int32_t Size = 0;
  int32_t Time = 0;
};

FoundBundle SearchCurrentFolder(const BundleName& name) {
  SearchRec search;
  FoundBundle found;
  if (FindFirst(name.View(), 0, &search) != kDosOk) return found;
  found.Found = true;
  found.Name = BundleName(search.Found.Name);
  found.Size = static_cast<int32_t>(search.Found.Size);
  found.Time = search.Found.Time;
  return found;
}

String Word(const DatLine& line, int16_t n) { return ExtractWords(String(line), n, 1); }

// FormatInteger writes the smallest 32-bit number, whose magnitude
// ParseInteger refuses; the loader takes that one text back as it was
// written, so that every saved size and time loads as itself.
constexpr std::string_view kSmallestNumberText = "-2147483648";

// A missing word, or one that does not read as a number, gives 0; such an
// entry then simply counts as changed once and is put right by the run.
int32_t NumberWord(const DatLine& line, int16_t n) {
  const String word = Word(line, n);
  if (word == kSmallestNumberText) return INT32_MIN;
  return ParseInteger(word.View()).Value;
}

BundleRecord* LoadTopLevelLine(const DatLine& line, BundleRecord** bundle_list) {
  BundleRecord* record = NewRecord();
  record->Name = BundleName(Word(line, 1));
  record->Size = NumberWord(line, 2);
  record->Time = NumberWord(line, 3);
  PushFront(bundle_list, record);
  return record;
}

// A member's checksum is written as eight hexadecimal digits.
constexpr int kCrcDigits = 8;

std::optional<uint32_t> ParseHex(const String& word) {
  if (word.Length() != kCrcDigits) return std::nullopt;
  uint32_t value = 0;
  for (int i = 1; i <= word.Length(); ++i) {
    const unsigned char c = word.At(i);
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

String HexText(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(kCrcDigits, '0');
  for (int i = kCrcDigits - 1; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return String(text);
}

// "   NAME SIZE CRC"; a line of an older run holds the name alone, and one
// whose key does not read is taken as such a line.
void LoadMemberLine(const DatLine& line, BundleRecord* owner) {
  MemberRecord* member = NewRecord();
  member->Name = BundleName(Word(line, 1));
  // The size is written as a 32-bit number, as the top-level sizes are.
  const String size_word = Word(line, 2);
  const ParsedInteger size = ParseInteger(size_word.View());
  const bool size_read =
      !size_word.Empty() && (size.ErrorPosition == 0 || size_word == kSmallestNumberText);
  const std::optional<uint32_t> crc = ParseHex(Word(line, 3));
  if (size_read && crc) {
    member->HasKey = true;
    member->Key.Size = static_cast<uint32_t>(NumberWord(line, 2));
    member->Key.Crc = *crc;
  }
  PushFront(&owner->Members, member);
}

void WriteDatLine(TextFile& file, const String& text) {
  Check(WriteText(file, text.View()));
  Check(WriteLineEnd(file));
}

String TopLevelLine(const BundleRecord& record) {
  return record.Name + " " + FormatInteger(record.Size, kSizeWidth) + " " +
         FormatInteger(record.Time, 0);
}

String MemberLine(const MemberRecord& member) {
  String line = kMemberIndent + member.Name;
  if (!member.HasKey) return line;
  return line + " " + FormatInteger(static_cast<int32_t>(member.Key.Size), 0) + " " +
         HexText(member.Key.Crc);
}

bool MemberIsKept(const MemberRecord& member, const BundleRecord& owner) {
  return member.SeenThisRun || owner.Unchanged;
}

// The packed time no folder search gives (a DOS date has a month and a
// day): an entry saved with it matches no bundle.
constexpr int32_t kMatchesNoBundle = 0;

// A bundle given up keeps the members it had before this run: they are
// still in the bundle as the last run that handled them left them. Those
// added this run were handled in the work folder only, which is gone.
bool KeptOfGivenUp(const MemberRecord& member) { return !member.NewThisRun; }

void SaveGivenUpBundle(TextFile& file, const BundleRecord& record) {
  bool any = false;
  for (const MemberRecord* member = record.Members; member != nullptr; member = member->Next) {
    any = any || KeptOfGivenUp(*member);
  }
  if (!any) return;
  BundleRecord unmatched = record;
  unmatched.Time = kMatchesNoBundle;
  WriteDatLine(file, TopLevelLine(unmatched));
  for (const MemberRecord* member = record.Members; member != nullptr; member = member->Next) {
    if (KeptOfGivenUp(*member)) WriteDatLine(file, MemberLine(*member));
  }
}

void SaveBundle(TextFile& file, const BundleRecord& record) {
  WriteDatLine(file, TopLevelLine(record));
  for (const MemberRecord* member = record.Members; member != nullptr; member = member->Next) {
    if (MemberIsKept(*member, record)) WriteDatLine(file, MemberLine(*member));
  }
}

// A member line without a key (written by a run before keys were kept)
// fits any member of its name.
bool KeyFits(const MemberRecord& member, const MemberKey& key) {
  return !member.HasKey || (member.Key.Size == key.Size && member.Key.Crc == key.Crc);
}

bool SameKey(const BundleRecord& record, const FoundBundle& found) {
  return record.Time == found.Time && record.Size == found.Size && record.Name == found.Name;
}

// The first entry with the bundle's whole key, and the last one met before
// it with the bundle's name.
struct ListSearch {
  BundleRecord* Match = nullptr;
  BundleRecord* SameName = nullptr;
};

ListSearch SearchBundleList(BundleRecord* head, const FoundBundle& found) {
  ListSearch search;
  for (BundleRecord* record = head; record != nullptr; record = record->Next) {
    if (record->Name == found.Name) search.SameName = record;
    if (found.Found && SameKey(*record, found)) {
      search.Match = record;
      break;
    }
  }
  return search;
}

// Reusing the entry of the same name keeps its members, so the nested
// bundles already handled inside a changed bundle are still known.
BundleRecord* EntryForChangedBundle(RunContext& run, BundleRecord* same_name,
                                    const FoundBundle& found) {
  BundleRecord* record = same_name;
  if (record == nullptr) {
    record = NewRecord();
    PushFront(&run.BundleList, record);
  }
  record->Name = found.Name;
  if (found.Found) {
    record->Time = found.Time;
    record->Size = found.Size;
  }
  return record;
}

}  // namespace

namespace {

// Reads the entries of the database file, open for reading, and closes it.
void ReadDatabase(RunContext& run) {
  TextFile& file = run.DatFile;
  BundleRecord* last_top_level = nullptr;
  DatLine line;
  while (ReadNextLine(file, &line)) {
    // The program never writes an empty line, nor a member line ahead of
    // the first bundle; in a file edited by hand such lines are passed over
    // so that the lines around them keep their meaning.
    if (line.Empty()) continue;
    if (line.At(1) == ' ') {
      if (last_top_level != nullptr) LoadMemberLine(line, last_top_level);
      continue;
    }
    last_top_level = LoadTopLevelLine(line, &run.BundleList);
  }
  Check(CloseText(file));
}

}  // namespace

void LoadDatabase(RunContext& run) {
  Check(ResetText(run.DatFile));
  ReadDatabase(run);
}

bool LoadDatabaseIfThere(RunContext& run) {
  const int opened = ResetText(run.DatFile);
  if (opened == kDosFileNotFound) return false;
  Check(opened);
  ReadDatabase(run);
  return true;
}

void SaveDatabase(RunContext& run) {
  // The file is rewritten in place. A stop part-way leaves what was written
  // so far, which the next run reads as a smaller database: a line cut short
  // matches no bundle, and the bundles left out are only handled once more.
  TextFile& file = run.DatFile;
  Check(RewriteText(file));
  for (const BundleRecord* record = run.BundleList; record != nullptr; record = record->Next) {
    // A bundle the walk did not meet has been sent; it is forgotten.
    if (record->SeenThisRun) {
      SaveBundle(file, *record);
    } else if (record->GivenUp) {
      SaveGivenUpBundle(file, *record);
    }
  }
  Check(CloseText(file));
}

namespace {

BundleLookup LookUpBundle(RunContext& run, const FoundBundle& found) {
  ListSearch search = SearchBundleList(run.BundleList, found);
  BundleLookup lookup;
  lookup.Unchanged = search.Match != nullptr;
  lookup.Record =
      lookup.Unchanged ? search.Match : EntryForChangedBundle(run, search.SameName, found);
  lookup.Record->SeenThisRun = true;
  lookup.Record->Unchanged = lookup.Unchanged;
  return lookup;
}

}  // namespace

// The walk's listing of the folder has looked at the bundle; a second look
// here would tell only what happened since. The walk finds that out before
// it reads a byte of a bundle it handles (it takes the bundle's identity
// then), and a bundle found unchanged that changed since shows as changed
// on the next run.
BundleLookup FindOrAddBundle(RunContext& run, const ListedBundle& listed) {
  FoundBundle found;
  found.Found = true;
  found.Name = listed.Name;
  found.Size = static_cast<int32_t>(listed.Size);
  found.Time = listed.Time;
  return LookUpBundle(run, found);
}

BundleLookup FindOrAddBundle(RunContext& run, const BoundedString<12>& name) {
  FoundBundle found = SearchCurrentFolder(name);
  if (!found.Found) found.Name = name;
  return LookUpBundle(run, found);
}

void KeepUnmetEntries(RunContext& run, const BoundedString<12>& name) {
  for (BundleRecord* record = run.BundleList; record != nullptr; record = record->Next) {
    if (record->SeenThisRun || !(record->Name == name)) continue;
    record->SeenThisRun = true;
    record->Unchanged = true;
  }
}

bool NoteMember(const BoundedString<12>& name, const MemberKey& key, BundleRecord* parent_record,
                MemberRecord** noted) {
  MemberRecord* member = parent_record->Members;
  while (member != nullptr && !(member->Name == name && KeyFits(*member, key))) {
    member = member->Next;
  }
  const bool already_known = member != nullptr;
  if (!already_known) {
    // A member of that name with another key is another bundle: it stays
    // unseen, and this one is added.
    member = NewRecord();
    member->Name = name;
    member->NewThisRun = true;
    PushFront(&parent_record->Members, member);
  }
  member->HasKey = true;
  member->Key = key;
  member->SeenThisRun = true;
  if (noted != nullptr) *noted = member;
  return already_known;
}

void RecordMemberKey(MemberRecord* member, const MemberKey& key) {
  member->HasKey = true;
  member->Key = key;
}

void RecordBundleState(BundleRecord* record, uint32_t size, int32_t packed_time) {
  record->Size = static_cast<int32_t>(size);
  record->Time = packed_time;
}

void ForgetBundle(BundleRecord* record) {
  if (record == nullptr) return;
  record->SeenThisRun = false;
  record->GivenUp = true;
}

}  // namespace hpw
