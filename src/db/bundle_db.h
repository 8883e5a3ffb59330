// The database of top-level bundles already handled, and the nested bundles
// seen inside each, kept in HOPWARD.DAT between runs.
#pragma once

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

// Rewrites run.DatFile from run.BundleList: each entry the walk met this run
// with its size and time, and those of its members met this run, or all of
// them when the bundle was unchanged. Entries not met are forgotten. A failed
// file operation ends the run with the run-time error report.
void SaveDatabase(RunContext& run);

struct BundleLookup {
  bool Unchanged = false;          // an entry has the bundle's name, size and time
  BundleRecord* Record = nullptr;  // that entry, or the one the bundle now has
};

// Looks up the top-level bundle of that name in the current folder. An
// unchanged bundle keeps its entry; a changed one takes over the last entry
// of its name, with its members, or a new one put in front, and gets its
// new size and time. Either way the entry is marked seen this run, and
// unchanged or not.
BundleLookup FindOrAddBundle(RunContext& run, const BoundedString<12>& name);

// True when the nested bundle is already one of the parent's members; else
// it becomes one, put in front. Either way it is marked seen this run.
bool NoteMember(const BoundedString<12>& name, BundleRecord* parent_record);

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
