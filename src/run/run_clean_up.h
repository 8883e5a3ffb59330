// What a run holds outside its own files: the mailer's busy flags it made
// and a dry run's scratch folder (RunContext::BusyFlags, ScratchDrive).
// They are given back on every way out of the run: at its end, when it is
// stopped, and when a run-time error ends it from wherever it was.
#pragma once

#include "context/run_context.h"

namespace hpw {

// Registers the run's clean-up with the run-time error report, from the
// start of the run on (platform/runtime_error_log.h).
void ArmRunCleanUp(RunContext& run);

// Releases what the run holds and takes the registration back. A second
// call finds nothing left to do.
void CleanUpRun(RunContext& run);

}  // namespace hpw
