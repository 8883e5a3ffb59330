// The database of top-level bundles already handled, and the nested bundles
// seen inside each, kept in HOPWARD.DAT between runs.
#pragma once

#include "context/run_context.h"
#include "db/bundle_record.h"
#include "text/bounded_string.h"

namespace hpw {

void LoadDatabase(RunContext& run);
void SaveDatabase(RunContext& run);

struct BundleCheck {
  bool Unchanged = false;
  BundleRecord* Record = nullptr;
};
BundleCheck CheckBundle(RunContext& run, const BoundedString<12>& name);
bool CheckMember(const BoundedString<12>& name, BundleRecord* parent_record);
void RefreshBundle(BundleRecord* record);

}  // namespace hpw
