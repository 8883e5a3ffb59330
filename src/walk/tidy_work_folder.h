// Removes a work folder "x" left behind by a run that stopped in the
// middle of a bundle, nested work folders first.
#pragma once

#include "context/run_context.h"

namespace hpw {

// True when the current folder held a work folder, which is now gone.
// A symbolic link named x is removed as a link (the answer is then false,
// and *link_removed, when asked for, true); what it points to is never
// entered or erased.
bool TidyWorkFolder(const RunContext& run, bool* link_removed = nullptr);

// True when the entry x of the current folder is a symbolic link.
bool WorkFolderIsLink();

}  // namespace hpw
