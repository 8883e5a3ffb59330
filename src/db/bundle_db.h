// The database of top-level bundles already handled, and the nested bundles
// seen inside each, kept in HOPWARD.DAT between runs.
#pragma once

#include <cstdint>

#include "context/run_context.h"
#include "db/bundle_record.h"
#include "text/bounded_string.h"

namespace hpw {

// Reads run.DatFile (assigned, closed) into run.BundleList, each line put in
// front, so the list holds the file's entries in reverse. Lines that name no
// bundle or member (empty ones, members before any bundle) are passed over;
// words that do not read as numbers give 0. A failed file operation, or the
// heap running out, ends the run with the run-time error report.
void LoadDatabase(RunContext& run);

// The same for a database that may not be there yet: false, with the list
// left empty, when there is no such file. Opening it is the look: asking
// first whether it is there would only ask twice.
bool LoadDatabaseIfThere(RunContext& run);

// Rewrites run.DatFile from run.BundleList: each entry the walk met this run
// with its size and time, and those of its members met this run, or all of
// them when the bundle was unchanged. Entries not met are forgotten. A failed
// file operation ends the run with the run-time error report.
void SaveDatabase(RunContext& run);

struct BundleLookup {
  bool Unchanged = false;          // an entry has the bundle's name, size and time
  BundleRecord* Record = nullptr;  // that entry, or the one the bundle now has
};

// A top-level bundle as the walk's listing of the folder showed it.
struct ListedBundle {
  BoundedString<12> Name;
  uint32_t Size = 0;
  int32_t Time = 0;  // packed DOS date and time
};

// Looks up the top-level bundle by its name, size and time as the listing
// showed them. An unchanged bundle keeps its entry; a changed one takes
// over the last entry of its name, with its members, or a new one put in
// front, and gets its new size and time. Either way the entry is marked
// seen this run, and unchanged or not.
BundleLookup FindOrAddBundle(RunContext& run, const ListedBundle& listed);

// The same for a bundle of that name in the current folder, which is
// searched for first; a bundle not found there counts as changed, and an
// entry of that name keeps its earlier size and time.
BundleLookup FindOrAddBundle(RunContext& run, const BoundedString<12>& name);

// True when the nested bundle is already one of the parent's members: one
// of its name and key, or of its name alone when the database holds no key
// for it (a line of an older run). Else it becomes one, put in front; a
// member of its name with another key is another bundle under a reused name
// and is left unseen. Either way the member is marked seen this run and
// holds the key; *noted (when asked for) is the member.
bool NoteMember(const BoundedString<12>& name, const MemberKey& key, BundleRecord* parent_record,
                MemberRecord** noted = nullptr);

// The key of a nested bundle once it was re-packed: what the directory of
// the bundle around it holds after that one's re-pack.
void RecordMemberKey(MemberRecord* member, const MemberKey& key);

// Records the size and time of the file that was handled, as the walk saw
// it or as the archiver put it in place, rather than as the folder holds it
// a moment later: a change made by another program in between then shows
// as a changed bundle next run.
void RecordBundleState(BundleRecord* record, uint32_t size, int32_t packed_time);

// For a run that stops before it met the bundle: every entry of that name
// not met this run is saved as it was loaded, with all its members, so the
// next run handles the bundle only when it changed.
void KeepUnmetEntries(RunContext& run, const BoundedString<12>& name);

// A bundle left unhandled in this run is not saved as handled: the next run
// handles it afresh. The nested bundles it held before this run stay known,
// saved under an entry that matches no bundle, so that they are not traced
// a second time.
void ForgetBundle(BundleRecord* record);

}  // namespace hpw
