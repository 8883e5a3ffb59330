#include "platform/runtime_error_log.h"

#include <string>

namespace hpw {

namespace {
// The one log of the process, set once at the start of a run; a run-time
// error can stop the program from any depth, where no caller hands it over.
TextFile* g_error_log = nullptr;
// The run's clean-up, for the same reason (runtime_error_log.h).
RunCleanUp g_clean_up = nullptr;
void* g_clean_up_run = nullptr;
}  // namespace

void CopyRuntimeErrorsTo(TextFile* log) { g_error_log = log; }

void SetRuntimeErrorCleanUp(RunCleanUp clean_up, void* run) {
  g_clean_up = clean_up;
  g_clean_up_run = clean_up == nullptr ? nullptr : run;
}

void RunRuntimeErrorCleanUp() {
  const RunCleanUp clean_up = g_clean_up;
  void* run = g_clean_up_run;
  SetRuntimeErrorCleanUp(nullptr, nullptr);
  if (clean_up != nullptr) clean_up(run);
}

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
