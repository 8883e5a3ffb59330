#include "platform/failure_report.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "text/visible_text.h"

namespace hpw {

namespace {

FailedOperation g_last_failure;

constexpr std::string_view kPrefix = "hopward: ";

void WriteToStandardError(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void NoteOperation(const char* operation, std::string_view dos_path, int error) {
  if (error == kDosOk) {
    g_last_failure.Error = kDosOk;
    return;
  }
  FailedOperation failure;
  failure.Operation = operation;
  failure.DosPath = FullDosPath(dos_path);
  failure.HostPath = ResolveDosPath(dos_path).HostPath;
  failure.Error = error;
  NoteFailure(std::move(failure));
}

void NoteFailure(FailedOperation failure) { g_last_failure = std::move(failure); }

const FailedOperation& LastFailure() { return g_last_failure; }

std::string DosErrorWords(int error) {
  switch (error) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosAccessDenied: return "access denied";
    case kDosReadPastEnd: return "read past the end of the file";
    case kDosWriteError: return "write error";
    case kDosFileNotOpen: return "file not open";
    case kDosNotRegularFile: return "not a regular file";
    case kDosLinkRefused: return "a symbolic link refused";
    case kDosReadFault: return "read fault (an I/O error of the device)";
    case kDosHeapExhausted: return "out of memory (the run's heap is used up)";
    default: return "DOS error " + std::to_string(error);
  }
}

std::string FailureReport(int error, std::string_view advice) {
  std::string words(kPrefix);
  const FailedOperation& failure = g_last_failure;
  if (failure.Error == error && error != kDosOk) {
    // The paths may hold a bundle's member names: shown, never sent.
    // Appended piece by piece: a literal put before a temporary string
    // makes GCC 12's optimiser warn of an overlap that cannot happen.
    words += failure.Operation;
    if (!failure.DosPath.empty()) words.append(" ").append(ShownText(failure.DosPath));
    if (!failure.HostPath.empty())
      words.append(" (").append(ShownText(failure.HostPath)).append(")");
    words.append(": ").append(failure.Reason.empty() ? DosErrorWords(error) : failure.Reason);
    words += "\n";
  } else {
    words += "stopped: " + DosErrorWords(error) + "\n";
  }
  if (!advice.empty()) words.append(kPrefix).append(advice).append("\n");
  return words;
}

void WriteFailureReport(int error, std::string_view advice) {
  // The "Runtime error" line that follows on standard output, where the
  // screen is, begins a line of its own.
  ConsoleResetColor();
  ConsoleFinishLine();
  WriteToStandardError(FailureReport(error, advice));
}

void WriteWarning(std::string_view text) {
  ConsoleFlush();  // the line begun on the screen comes first
  std::string line(kPrefix);
  line.append("warning: ").append(text).append("\n");
  WriteToStandardError(line);
}

}  // namespace hpw
