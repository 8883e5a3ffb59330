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

// Called by the run-time error report on its way out. The run is ending, so
// a failure here (a full disk under the log) is passed over.
void WriteRuntimeErrorToLog(std::string_view report_line);

}  // namespace hpw
