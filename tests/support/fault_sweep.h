// Sweeps in the manner of a database's fault tests: a piece of the program
// runs again and again in a child process, each time with one more call of
// the platform's file operations failing, and after each run the test
// looks at what it left.
#pragma once

#include <functional>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file_ops.h"

namespace hpw::testing {

enum class FaultOutcome {
  kNotReached,  // the call ended before the failing call came
  kLivedWith,   // the failing call came and the call went on to its end
  kStopped,     // it ended the process with the run-time error report
  kBroken,      // any other end: a signal, a sanitizer's report, no report
};

struct FaultTrial {
  FaultOutcome Outcome = FaultOutcome::kBroken;
  int ExitStatus = 0;  // the status of a stopped or broken child
  std::string Out;     // what the child wrote on standard output
};

// The error a failed call of the kind answers in a sweep: a write error
// where data goes out, access denied everywhere else.
int SweepError(FileOpKind kind);

// Runs call in a child process with the nth call of the kind failing. With
// nth 0 no call fails, and a run that goes to its end counts as lived with.
FaultTrial TryWithFault(FileOpKind kind, int nth, const std::function<void()>& call);

// Runs call in a child process with no call failing.
inline FaultTrial TryWithoutFault(const std::function<void()>& call) {
  return TryWithFault(kOpOpen, 0, call);
}

// For every kind of the table, those added later too, and n = 1, 2, ...
// until a run no longer reaches the nth call: prepare() in this process,
// then call in a child with the nth call of the kind failing, then
// check(kind, n, trial), which answers what is wrong (empty when nothing).
// A broken run is a fault without asking check.
struct SweepResult {
  int Trials = 0;      // runs in which the fault struck
  std::string Faults;  // one paragraph per trial that went wrong
};
SweepResult SweepEveryCall(
    const std::function<void()>& prepare, const std::function<void()>& call,
    const std::function<std::string(FileOpKind, int, const FaultTrial&)>& check);

}  // namespace hpw::testing
