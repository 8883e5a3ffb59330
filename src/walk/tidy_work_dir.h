// Removes a work directory "x" left behind by a run that stopped in the
// middle of a bundle, nested work directories first.
#pragma once

#include "context/run_context.h"

namespace hpw {

// True when the current directory held a work directory, which is now gone.
bool TidyWorkDir(const RunContext& run);

}  // namespace hpw
