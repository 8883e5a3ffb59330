// How a set-up check that fails stops the run: before any work and before
// the log is made, with words on standard error that say what is wrong,
// where (the DOS path and the host path it maps to), why, and what to do.
#pragma once

#include <string>

namespace hpw {

// The exit status of a set-up that cannot work, as BSD's sysexits has it
// (EX_CONFIG). Failures that have a run-time error number keep theirs.
inline constexpr int kSetUpErrorStatus = 78;

struct SetUpProblem {
  std::string What;      // "the own address in"
  std::string DosPath;   // "C:\GT\SCHEDULE.BBS"; empty when no file is meant
  std::string HostPath;  // "/srv/bbs/GT/SCHEDULE.BBS"; empty when there is none
  std::string Why;       // "line 3: NET=abc is not a number"
  std::string Advice;    // what to do about it
};

// "hopward: WHAT DOS (HOST): WHY" and "hopward: ADVICE", each with a line end.
std::string SetUpProblemWords(const SetUpProblem& problem);

// Writes the words on standard error and ends the process with the status,
// leaving every file as it was.
[[noreturn]] void RefuseSetUp(const SetUpProblem& problem, int status = kSetUpErrorStatus);

}  // namespace hpw
