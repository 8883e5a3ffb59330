// What a run-time error says in words. The file operations note each
// failure here (what they tried, on which DOS path and host path); the
// run-time error report then writes it, and what to do about it when the
// caller knows, on standard error, beside the "Runtime error" line.
#pragma once

#include <string>
#include <string_view>

namespace hpw {

struct FailedOperation {
  std::string Operation;  // "cannot open"
  std::string DosPath;    // "C:\GT\SCHEDULE.BBS", or what else was being worked on
  std::string HostPath;   // "/srv/bbs/GT/SCHEDULE.BBS"; empty when there is none
  int Error = 0;          // the DOS error it answered; 0 once a later one succeeded
  std::string Reason;     // why, when the error's own words do not say it
};

// Called by every DOS file operation with its answer: a failure is noted
// with the DOS path made full and the host path it maps to, a success
// forgets an earlier failure that was taken as an answer.
void NoteOperation(const char* operation, std::string_view dos_path, int error);
void NoteFailure(FailedOperation failure);
const FailedOperation& LastFailure();

// "file not found", "write error", ... for a DOS error number.
std::string DosErrorWords(int error);

// The lines for standard error when the run stops with this error: what
// failed (the noted operation when it answered this error), then the
// advice, each line beginning "hopward: ".
std::string FailureReport(int error, std::string_view advice);

// Writes them, after putting the screen's colour back to normal and ending
// the screen's unfinished line.
void WriteFailureReport(int error, std::string_view advice);

// A warning line "hopward: warning: ..." on standard error.
void WriteWarning(std::string_view text);

}  // namespace hpw
