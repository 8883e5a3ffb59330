#include "platform/runtime_error_log.h"

#include <string>

namespace hpw {

namespace {
// The one log of the process, set once at the start of a run; a run-time
// error can stop the program from any depth, where no caller hands it over.
TextFile* g_error_log = nullptr;
}  // namespace

void CopyRuntimeErrorsTo(TextFile* log) { g_error_log = log; }

void WriteRuntimeErrorToLog(std::string_view report_line) {
  TextFile* log = g_error_log;
  if (log == nullptr || log->Mode != kTextWriting) return;
  std::string text;
  // A report line cut off by the error is ended first.
  if (!log->Pending.empty() && log->Pending.back() != '\n') text = "\r\n";
  text.append(report_line).append("\r\n");
  WriteText(*log, text);
  CloseText(*log);
}

}  // namespace hpw
