// A run-time error report goes into the run's log as well, while the log is
// open: the text still buffered for the log first, then the report line, so
// that a failed run leaves its record.
#pragma once

#include <string_view>

#include "platform/dos_file.h"

namespace hpw {

// The log that later reports go to; it is written only while it is open for
// writing. The file must live until the process ends.
void CopyRuntimeErrorsTo(TextFile* log);

// The clean-up of the run on the way out of a run-time error. What a run
// holds outside its own files (the mailer's busy flags, a dry run's scratch
// folder) must not outlive it, and a run-time error ends the process from
// any depth, where no caller can hand the run over: so the run registers
// its clean-up here once at its start, the one place this layer keeps of
// the run, and takes it back at its end. A null clean_up takes it back.
using RunCleanUp = void (*)(void* run);
void SetRuntimeErrorCleanUp(RunCleanUp clean_up, void* run);

// Called by the run-time error report after the report line is written:
// runs the registered clean-up once (taken back first, so that a failure
// in it cannot come round to it again).
void RunRuntimeErrorCleanUp();

// Called by the run-time error report on its way out. The run is ending, so
// a failure here (a full disk under the log) is passed over.
void WriteRuntimeErrorToLog(std::string_view report_line);

}  // namespace hpw
