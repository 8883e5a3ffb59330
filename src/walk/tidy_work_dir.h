// Removes a work directory "x" left behind by a run that stopped in the
// middle of a bundle, nested work directories first.
#pragma once

#include "context/run_context.h"

namespace hpw {

// True when the current directory held a work directory, which is now gone.
// A symbolic link named x is removed as a link (the answer is then false);
// what it points to is never entered or erased.
bool TidyWorkDir(const RunContext& run);

// True when the entry x of the current directory is a symbolic link.
bool WorkDirIsLink();

}  // namespace hpw
