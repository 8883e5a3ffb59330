/*
 * Walks the current folder and the bundles nested in it: a bundle is extracted into a work folder
 * x, walked by the same WalkDirectory one level deeper, and re-packed when something inside it
 * changed. The current directory and run.Indent move together, with Indent 0 for the outermost
 * folder, and both must be back in place before the next name is handled. A change travels outward
 * as WalkDirectory's answer, so one changed message has the bundles around it packed again,
 * innermost first.
 */
#include "walk/walk_directory.h"

#include <cstring>

#include "context/report.h"
#include "db/bundle_db.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_search.h"
#include "platform/heap_budget.h"
#include "route/trace_message.h"
#include "text/words.h"
#include "walk/check_listing.h"
#include "walk/run_command.h"

namespace hpw {

namespace {

constexpr int kIndentStep = 3;

struct DirEntry {
  DirEntry* Next = nullptr;
  BoundedString<12> Name;
};

// The state of one level of the walk.
struct WalkLevel {
  DirEntry* Head = nullptr;
  bool Changed = false;
  // The top-level bundle's record while its own work folder is walked; nullptr further down, where
  // NeedsHandling sets no record.
  BundleRecord* ParentRecord = nullptr;
};

// All names are collected before the first is handled, each put in front,
// so the files are handled in the reverse of the search's order.
DirEntry* CollectNames() {
  DirEntry* head = nullptr;
  SearchRec search;
  // The search is finished before any handler erases, extracts or changes directory.
  for (int found = FindFirst("*.*", 0, &search); found == kDosOk; found = FindNext(&search)) {
    HeapTake(kDirEntryHeapBytes);
    DirEntry* entry = new DirEntry;
    entry->Name = search.Found.Name;
    entry->Next = head;
    head = entry;
  }
  return head;
}

String Indentation(const RunContext& run) { return Replicate(" ", run.Indent); }

bool IsZipBundle(const RunContext& run, const BoundedString<12>& name) {
  RecordFile bundle;
  unsigned char first_bytes[4];
  Check(OpenRecordFile(bundle, name.View()));
  Check(ReadRecord(bundle, first_bytes));
  Check(CloseRecordFile(bundle));
  return std::memcmp(first_bytes, run.PkSignature, 4) == 0;
}

// Asks the database whether the bundle needs handling at this depth.
bool NeedsHandling(RunContext& run, WalkLevel& level, const BoundedString<12>& name,
                   BundleRecord** current_record) {
  if (run.Indent == 0) {
    BundleCheck check = CheckBundle(run, name);
    *current_record = check.Record;
    return !check.Unchanged;
  }
  if (run.Indent == kIndentStep) {
    if (CheckMember(name, level.ParentRecord)) {
      // A member the database finds unchanged is erased from x, so that a re-pack of the outer
      // bundle does not pack it again.
      EraseThroughCommand(run, name);
      return false;
    }
  }
  // Bundles nested deeper are not looked up, so they are opened whenever the walk reaches them.
  return true;
}

// Leaves the current directory inside the new x, where the walk goes on; HandleBundle steps back
// out afterwards.
void ExtractInto(RunContext& run, const BoundedString<12>& name, bool is_zip) {
  Check(MakeDir("x"));
  Check(ChangeDir("x"));
  const char* extractor = is_zip ? "/c pkunzip ..\\" : "/c pkxarc ..\\";
  RunCommand(run, extractor + name + " M*.* B*.* G*.* >txt");
  Bump(is_zip ? run.Counters.PkunzipCount : run.Counters.PkxarcCount);
  CheckListing(run, is_zip);
  ReportNewline(run);
}

void HandleBundle(RunContext& run, WalkLevel& level, const BoundedString<12>& name) {
  if (run.Indent == 0) run.DestNetNode = DestinationOf(name);
  ReportWrite(run, 4, Indentation(run) + name);

  BundleRecord* current_record = nullptr;
  if (!NeedsHandling(run, level, name, &current_record)) {
    ReportWrite(run, 2, " - no change since last run");
    ReportNewline(run);
    return;
  }

  const bool is_zip = IsZipBundle(run, name);
  ExtractInto(run, name, is_zip);
  run.Indent = static_cast<int16_t>(run.Indent + kIndentStep);
  const bool changed_inside = WalkDirectory(run, current_record);
  run.Indent = static_cast<int16_t>(run.Indent - kIndentStep);
  Check(ChangeDir(".."));

  if (changed_inside) {
    const char* packer = is_zip ? "/c pkzip -m- " : "/c pkarc -m ";
    RunCommand(run, packer + name + " x\\*.* >nul");
    Bump(is_zip ? run.Counters.PkzipCount : run.Counters.PkarcCount);
    level.Changed = true;
  } else if (run.Indent > 0) {
    // Nothing inside changed, so the extracted copy goes and the outer bundle keeps the one it
    // has.
    EraseThroughCommand(run, name);
  }
  Check(RemoveDir("x"));
  // Comes last, once any re-pack has left the bundle in its final state.
  if (run.Indent == 0) RefreshBundle(current_record);
}

void HandleMessage(RunContext& run, WalkLevel& level, const BoundedString<12>& name) {
  ReportWrite(run, 14, Indentation(run) + name);
  if (run.Indent == 0) {
    ReportWrite(run, 12, " - Shouldn't be in \\MAILOUT, ignored!");
  } else if (TraceMessage(run, name)) {
    level.Changed = true;
  }
  ReportNewline(run);
}

void HandleOtherFile(RunContext& run, const BoundedString<12>& name) {
  if (run.Indent == 0) return;
  // TXT is the extractor's listing, written by ExtractInto; it is erased without a report line.
  if (!(name == "TXT")) {
    ReportWrite(run, 2, Indentation(run) + name);
    ReportNewline(run);
  }
  EraseThroughCommand(run, name);
}

}  // namespace

// Positions count from 1. B or G counts as a bundle only with a 0 after it: a name starting with
// B1 is an other file, which a work folder loses.
FileKind KindOfFile(const BoundedString<12>& name) {
  if (name.Length() >= 2 && (name.At(1) == 'B' || name.At(1) == 'G') && name.At(2) == '0') return kBundleFile;
  if (name.Length() >= 1 && name.At(1) == 'M') return kMessageFile;
  return kOtherFile;
}

BoundedString<7> DestinationOf(const BoundedString<12>& name) {
  return RightStr(name, 3) + "/" + SubString(name, 6, 3);
}

bool WalkDirectory(RunContext& run, BundleRecord* parent_record) {
  WalkLevel level;
  level.ParentRecord = parent_record;
  level.Head = CollectNames();
  while (level.Head != nullptr) {
    DirEntry* entry = level.Head;
    switch (KindOfFile(entry->Name)) {
      case kBundleFile: HandleBundle(run, level, entry->Name); break;
      case kMessageFile: HandleMessage(run, level, entry->Name); break;
      case kOtherFile: HandleOtherFile(run, entry->Name); break;
    }
    level.Head = entry->Next;
    delete entry;
    HeapRelease(kDirEntryHeapBytes);
  }
  return level.Changed;
}

}  // namespace hpw
