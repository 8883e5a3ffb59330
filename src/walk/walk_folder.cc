#include "walk/walk_folder.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "context/report.h"
#include "db/bundle_db.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/heap_budget.h"
#include "platform/stop_request.h"
#include "route/trace_message.h"
#include "text/words.h"
#include "walk/bundle_guard.h"
#include "walk/busy_flag.h"
#include "walk/check_listing.h"
#include "walk/member_key.h"
#include "walk/run_command.h"

namespace hpw {

namespace {

constexpr uint32_t kSignatureBytes = 4;

struct DirEntry {
  DirEntry* Next = nullptr;
  BoundedString<12> Name;
  uint32_t Size = 0;     // as the search found it
  int32_t Time = 0;      // packed, as the search found it
  bool FitsSize = true;  // false for 4 GiB and more, whose Size is not its size
  bool IsLink = false;   // a symbolic link stood in the file's place
};
static_assert(sizeof(DirEntry) + kAllocatorHeaderBytes <= kDirEntryHeapBytes,
              "the heap budget counts a name entry at what the allocator takes for it");

// The state of one level of the walk.
struct WalkLevel {
  DirEntry* Head = nullptr;
  bool Changed = false;
  bool Abandoned = false;  // a bundle of this level was left unhandled
  // A symbolic link was met in the place of the folder or of a file in it:
  // nothing more is done here, and the bundle of this work folder is left.
  bool LinkRefused = false;
  BundleRecord* ParentRecord = nullptr;
  bool OuterIsZip = false;  // the format of the bundle this is the work folder of
};

String Indentation(const RunContext& run) { return Replicate(" ", run.Indent); }

// A host file whose name folds to the DOS name of another is never seen by
// the walk; the sysop is told each run, so that it can be renamed.
void ReportHiddenName(RunContext& run, const std::string& host_name) {
  ReportNeedsAttention(run);
  ReportWrite(run, ReportColor::kLightRed, Indentation(run) + host_name);
  ReportWrite(run, ReportColor::kLightRed,
              " - not seen, " + DosUpper(host_name) + " has the same DOS name; rename it!");
  ReportNewline(run);
}

// All names are collected before the first is handled, each put in front,
// so the files are handled in the reverse of the search's order.
DirEntry* CollectNames(RunContext& run) {
  DirEntry* head = nullptr;
  SearchRec search;
  for (int found = FindFirst("*.*", 0, &search); found == kDosOk; found = FindNext(&search)) {
    HeapTake(kDirEntryHeapBytes);
    DirEntry* entry = new DirEntry;
    entry->Name = search.Found.Name;
    entry->Size = search.Found.Size;
    entry->Time = search.Found.Time;
    entry->FitsSize = FitsSearchSize(search.Found);
    entry->IsLink = search.Found.IsLink;
    entry->Next = head;
    head = entry;
  }
  for (const std::string& host_name : search.Hidden) ReportHiddenName(run, host_name);
  return head;
}

enum BundleFormat { kZipBundle, kArcBundle, kEmptyBundle, kUnreadBundle };

// Tells zip from ARC by the first four bytes. A file shorter than that is no
// archive at all: mail programs truncate a bundle to 0 bytes once it is sent.
// A bundle that cannot be opened or read (*error says why) is one bundle's
// problem: the others are handled all the same.
BundleFormat FormatOf(const RunContext& run, const BoundedString<12>& name, int* error) {
  RecordFile bundle;
  unsigned char first_bytes[kSignatureBytes];
  *error = OpenRecordFile(bundle, name.View());
  if (*error != kDosOk) return kUnreadBundle;
  const int read = ReadRecord(bundle, first_bytes);
  Check(CloseRecordFile(bundle));
  if (read == kDosReadPastEnd) return kEmptyBundle;
  if (read != kDosOk) {
    *error = read;
    return kUnreadBundle;
  }
  return std::memcmp(first_bytes, run.PkSignature, kSignatureBytes) == 0 ? kZipBundle : kArcBundle;
}

// Nothing is run for an empty bundle and nothing recorded. In a work folder
// it goes like every file that is not packed back, so the bundle around it
// keeps it as it was.
void LeaveEmptyBundle(RunContext& run, const BoundedString<12>& name) {
  ReportWrite(run, ReportColor::kGreen, " - empty, left alone");
  ReportNewline(run);
  if (InWorkFolder(run)) EraseThroughCommand(run, name);
}

// Asks the database whether the bundle needs handling at this depth.
bool NeedsHandling(RunContext& run, WalkLevel& level, const DirEntry& entry,
                   const std::optional<MemberKey>& key, BundleRecord** current_record,
                   MemberRecord** member) {
  const BoundedString<12>& name = entry.Name;
  if (InOutboundFolder(run)) {
    BundleLookup lookup = FindOrAddBundle(run, ListedBundle{name, entry.Size, entry.Time});
    *current_record = lookup.Record;
    if (lookup.Unchanged) ++run.Bundles.Unchanged;
    return !lookup.Unchanged;
  }
  if (InTopLevelWorkFolder(run)) {
    if (NoteMember(name, *key, level.ParentRecord, member)) {
      EraseThroughCommand(run, name);
      return false;
    }
  }
  return true;
}

// Extracts the bundle from the folder above into the current one; answers
// kNotAbandoned when the extractor did all of its work on the bundle as it
// was read, else why not.
ArchiverAnswer ExtractHere(RunContext& run, const BoundedString<12>& name, bool is_zip,
                           const FileIdentity& read) {
  const char* extractor = is_zip ? "/c pkunzip ..\\" : "/c pkxarc ..\\";
  std::string line;
  ProgramOutcome outcome = RunBundleCommand(run, extractor + name + " M*.* B*.* G*.* >txt", read,
                                            kExtractorAnswer, &line);
  Bump(is_zip ? run.Counters.PkunzipCount : run.Counters.PkxarcCount);
  bool link_refused = false;
  const bool listing_complete = CheckListing(run, is_zip, &link_refused);
  ReportNewline(run);
  ArchiverAnswer answer = ExtractorAnswer(line);
  if (link_refused) answer.Reason = kLinkRefused;
  if (answer.Reason == kNotAbandoned && !ExtractionComplete(outcome, listing_complete)) {
    answer.Reason = kNotExtracted;
  }
  return answer;
}

// What happened to a bundle's work folder, seen from the folder that holds
// the bundle.
struct BundleWork {
  ArchiverAnswer Extraction;  // kNotAbandoned when extracted completely
  bool ChangedInside = false;
  bool InnerAbandoned = false;
  bool LinkRefused = false;
  // The folder that holds the bundle could not be entered again: a link
  // stands in its place now. The level above leaves its own bundle.
  bool PlaceLost = false;
};

void WalkLevelOf(RunContext& run, WalkLevel& level);

// Makes the work folder x, extracts the bundle into it and walks it one
// level deeper, then comes back out. The folder is entered only as the
// folder just made, never through a link. It stays for the bundle to be
// packed from, or erased with it.
BundleWork WalkInsideBundle(RunContext& run, const BoundedString<12>& name, bool is_zip,
                            BundleRecord* record, const FileIdentity& read) {
  BundleWork work;
  const std::string here = CurrentDosDirectory();
  Check(MakeDir(kWorkFolder));
  Check(EnterDir(kWorkFolder));
  work.Extraction = ExtractHere(run, name, is_zip, read);
  if (work.Extraction.Reason == kNotAbandoned) {
    WalkLevel inner;
    inner.ParentRecord = record;
    inner.OuterIsZip = is_zip;
    ++run.Depth;
    run.Indent = static_cast<int16_t>(run.Indent + kIndentStep);
    WalkLevelOf(run, inner);
    run.Indent = static_cast<int16_t>(run.Indent - kIndentStep);
    --run.Depth;
    work.ChangedInside = inner.Changed;
    work.InnerAbandoned = inner.Abandoned;
    work.LinkRefused = inner.LinkRefused;
  }
  // Back by the folder's own path, never by "..": a work folder moved away
  // meanwhile has another folder above it.
  const int back = ChangeDir(here);
  if (back == kDosLinkRefused) {
    work.PlaceLost = true;
    return work;
  }
  Check(back);
  return work;
}

// A bundle that is a symbolic link is left alone: handling it would
// re-pack a file elsewhere, or replace the link with a file.
void LeaveLinkAlone(RunContext& run) {
  ReportNeedsAttention(run);
  ReportWrite(run, ReportColor::kLightRed, " - a symbolic link, left alone");
  ReportNewline(run);
}

AbandonReason WhyLeftAlone(const BoundedString<12>& name, const BundleWork& work,
                           const FileIdentity& read) {
  if (work.Extraction.Reason != kNotAbandoned) return work.Extraction.Reason;
  if (work.LinkRefused) return kLinkRefused;
  if (work.InnerAbandoned) return kInnerAbandoned;
  return CheckStillAsRead(name, read);
}

// The summary counts a Route line as written only once the bundle that
// holds it is in place: a bundle given up keeps its messages as they were.
void ForgetRoutesOf(RunCounters& now, const RunCounters& before) {
  now.StartedCount = before.StartedCount;
  now.AddedCount = before.AddedCount;
  now.UpdatedCount = before.UpdatedCount;
  now.UpdatedChangedCount = before.UpdatedChangedCount;
  now.UpdatedGapsCount = before.UpdatedGapsCount;
  now.TimeFormattedCount = before.TimeFormattedCount;
}

// A bundle of a work folder left alone unread makes the bundle around it
// unhandled too; erased, so that it cannot be packed back changed.
void LeaveUnreadHere(RunContext& run, WalkLevel& level, const BoundedString<12>& name,
                     AbandonReason reason, BundleRecord* record) {
  LeaveUnread(run, reason, record);
  if (InWorkFolder(run)) {
    EraseThroughCommand(run, name);
    level.Abandoned = true;
  }
}

// A nested bundle of a top-level one is known by its name and key; false
// when the key cannot be read and the bundle is left unread (*key stays
// empty at other depths).
bool NestedKeyRead(RunContext& run, WalkLevel& level, const DirEntry& entry,
                   std::optional<MemberKey>* key) {
  if (!InTopLevelWorkFolder(run)) return true;
  int key_error = kDosOk;
  *key = MemberKeyOf(entry.Name, entry.Size, level.OuterIsZip, &key_error);
  if (*key) return true;
  LeaveUnreadHere(run, level, entry.Name, ReadFailureReason(key_error), nullptr);
  return false;
}

// The bundle's format, read from its first bytes; false when it is left
// alone: unreadable, or cut short since it was listed (the next run sees it
// empty in the listing and forgets it).
bool FormatToHandle(RunContext& run, WalkLevel& level, const BoundedString<12>& name,
                    BundleRecord* record, bool* is_zip) {
  int read_error = kDosOk;
  const BundleFormat format = FormatOf(run, name, &read_error);
  if (format == kUnreadBundle) {
    LeaveUnreadHere(run, level, name, ReadFailureReason(read_error), record);
    return false;
  }
  if (format == kEmptyBundle) {
    LeaveEmptyBundle(run, name);
    return false;
  }
  *is_zip = format == kZipBundle;
  return true;
}

// The nested bundle's key as the re-pack put it in place. Unreadable just
// after its re-pack, the nested bundle keeps the key read before, and the
// next run that opens the bundle around it handles it once more.
void KeepRepackedKey(const WalkLevel& level, const BoundedString<12>& name,
                     const FileIdentity& placed, MemberRecord* member) {
  int key_error = kDosOk;
  const std::optional<MemberKey> repacked =
      MemberKeyOf(name, SearchSizeOf(placed), level.OuterIsZip, &key_error);
  if (repacked) RecordMemberKey(member, *repacked);
}

// The bundle's identity, taken before the first byte is read: whatever
// another program does to the bundle from here on shows as another
// identity. False when the bundle is left alone: gone, or a link put in its
// place since the folder was listed.
bool IdentityToHandle(RunContext& run, const BoundedString<12>& name, BundleRecord* record,
                      FileIdentity* read) {
  if (!IdentifyBundle(name, read)) {
    ReportNewline(run);
    AbandonBundle(run, name, kGoneMeanwhile, record);
    return false;
  }
  if (read->IsLink) {
    LeaveLinkAlone(run);
    ForgetBundle(record);
    return false;
  }
  return true;
}

// True when the bundle is left alone on what its folder entry says: a
// link, too large, or too short to be an archive.
bool LeftAloneByItsEntry(RunContext& run, WalkLevel& level, const DirEntry& entry) {
  if (entry.IsLink) {
    LeaveLinkAlone(run);
    return true;
  }
  if (!entry.FitsSize) {
    LeaveUnreadHere(run, level, entry.Name, kTooLarge, nullptr);
    return true;
  }
  if (entry.Size < kSignatureBytes) {
    LeaveEmptyBundle(run, entry.Name);
    return true;
  }
  return false;
}

void HandleBundle(RunContext& run, WalkLevel& level, const DirEntry& entry) {
  const BoundedString<12>& name = entry.Name;
  if (InOutboundFolder(run)) run.DestNetNode = DestinationOf(name);
  ReportWrite(run, ReportColor::kRed, Indentation(run) + name);
  if (LeftAloneByItsEntry(run, level, entry)) return;

  std::optional<MemberKey> key;
  if (!NestedKeyRead(run, level, entry, &key)) return;
  BundleRecord* current_record = nullptr;
  MemberRecord* member = nullptr;  // in a top-level bundle's work folder
  if (!NeedsHandling(run, level, entry, key, &current_record, &member)) {
    ReportWrite(run, ReportColor::kGreen, " - no change since last run");
    ReportNewline(run);
    return;
  }

  // Held from before the first byte is read until the bundle is handled or
  // given up, however this function is left.
  BusyFlag busy_flag;
  if (InOutboundFolder(run) && !KeepMailerAway(run, current_record, &busy_flag)) return;

  FileIdentity read;
  if (!IdentityToHandle(run, name, current_record, &read)) return;
  bool is_zip = false;
  if (!FormatToHandle(run, level, name, current_record, &is_zip)) return;
  const RunCounters before = run.Counters;
  const BundleWork work = WalkInsideBundle(run, name, is_zip, current_record, read);
  if (work.PlaceLost) {
    ForgetRoutesOf(run.Counters, before);
    level.Abandoned = true;
    level.LinkRefused = true;
    return;
  }

  AbandonReason reason = WhyLeftAlone(name, work, read);
  std::string why = work.Extraction.Why;
  std::optional<FileIdentity> placed;
  if (reason == kNotAbandoned && work.ChangedInside) {
    const char* packer = is_zip ? "/c pkzip -m- " : "/c pkarc -m ";
    const ArchiverAnswer repack =
        RepackBundle(run, packer + name + " " + kWorkFolder + "\\*.* >nul", read);
    Bump(is_zip ? run.Counters.PkzipCount : run.Counters.PkarcCount);
    reason = repack.Reason;
    why = repack.Why;
    placed = repack.Placed;
  }
  if (reason != kNotAbandoned) {
    ForgetRoutesOf(run.Counters, before);
    AbandonBundle(run, name, reason, current_record, why);
    level.Abandoned = true;
    return;
  }
  if (work.ChangedInside) {
    level.Changed = true;
  } else if (InWorkFolder(run)) {
    EraseThroughCommand(run, name);
  }
  Check(RemoveDir(kWorkFolder));
  if (InOutboundFolder(run)) {
    const FileIdentity& handled = placed ? *placed : read;
    RecordBundleState(current_record, SearchSizeOf(handled), SearchTimeOf(handled));
    ++run.Bundles.Handled;
  }
  if (member != nullptr && placed) KeepRepackedKey(level, name, *placed, member);
}

void HandleMessage(RunContext& run, WalkLevel& level, const BoundedString<12>& name) {
  ReportWrite(run, ReportColor::kYellow, Indentation(run) + name);
  if (InOutboundFolder(run)) {
    ReportNeedsAttention(run);
    ReportWrite(run, ReportColor::kLightRed, " - Shouldn't be in \\MAILOUT, ignored!");
    ReportNewline(run);
    return;
  }
  bool link_refused = false;
  if (TraceMessage(run, name, &link_refused)) level.Changed = true;
  if (link_refused) {
    ReportNeedsAttention(run);
    ReportWrite(run, ReportColor::kLightRed, " - a symbolic link, left alone");
    level.LinkRefused = true;
  }
  ReportNewline(run);
}

void HandleOtherFile(RunContext& run, const BoundedString<12>& name) {
  if (InOutboundFolder(run)) return;
  if (!(name == "TXT")) {
    ReportWrite(run, ReportColor::kGreen, Indentation(run) + name);
    ReportNewline(run);
  }
  EraseThroughCommand(run, name);
}

// A stop asked for by a signal is taken between top-level bundles: the ones
// not yet met keep their entries as they were, and the next run goes on
// from there.
void LeaveTheRestForTheNextRun(RunContext& run, WalkLevel& level) {
  while (DirEntry* entry = level.Head) {
    if (KindOfFile(entry->Name) == kBundleFile) KeepUnmetEntries(run, entry->Name);
    level.Head = entry->Next;
    delete entry;
    HeapRelease(kDirEntryHeapBytes);
  }
}

// Nothing more of a folder where a link was refused is touched: its bundle
// is left as it is, and what stays in it goes with the tidy-up.
void DropTheRest(WalkLevel& level) {
  while (DirEntry* entry = level.Head) {
    level.Head = entry->Next;
    delete entry;
    HeapRelease(kDirEntryHeapBytes);
  }
}

// Walks the current folder; level answers what happened in it.
void WalkLevelOf(RunContext& run, WalkLevel& level) {
  level.Head = CollectNames(run);
  while (level.Head != nullptr) {
    if (InOutboundFolder(run) && StopRequestSignal() != 0) {
      LeaveTheRestForTheNextRun(run, level);
      return;
    }
    DirEntry* entry = level.Head;
    switch (KindOfFile(entry->Name)) {
      case kBundleFile:
        if (InOutboundFolder(run)) ++run.Bundles.Met;
        HandleBundle(run, level, *entry);
        break;
      case kMessageFile: HandleMessage(run, level, entry->Name); break;
      case kOtherFile: HandleOtherFile(run, entry->Name); break;
    }
    level.Head = entry->Next;
    delete entry;
    HeapRelease(kDirEntryHeapBytes);
    if (level.LinkRefused) DropTheRest(level);
  }
}

}  // namespace

FileKind KindOfFile(const BoundedString<12>& name) {
  if (name.Length() >= 2 && (name.At(1) == 'B' || name.At(1) == 'G') && name.At(2) == '0')
    return kBundleFile;
  if (name.Length() >= 1 && name.At(1) == 'M') return kMessageFile;
  return kOtherFile;
}

BoundedString<7> DestinationOf(const BoundedString<12>& name) {
  return RightStr(name, 3) + "/" + SubString(name, 6, 3);
}

bool WalkFolder(RunContext& run, BundleRecord* parent_record) {
  WalkLevel level;
  level.ParentRecord = parent_record;
  WalkLevelOf(run, level);
  return level.Changed;
}

}  // namespace hpw
