// The system's own net and node, read at every start from the mail system's
// schedule file SCHEDULE.BBS in HomeDir.
#pragma once

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

// Fills run.OwnNet and run.OwnNode, each three characters: the values of the
// last "NET=" and "NODE=" lines (any letter case, at the start of the line),
// cut to three characters and filled with leading zeros. A missing schedule
// file, or any failed read, ends the run with the run-time error report.
void ReadOwnAddress(RunContext& run);

}  // namespace hpw
