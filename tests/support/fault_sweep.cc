/*
 * Runs a piece of code in a forked child with one file operation set to fail, and reads the
 * verdict from the child's exit status and captured standard output. The sweep raises the number
 * of the failing call until a run ends with the fault still armed, then turns to the next kind.
 * What the call changes in memory dies with the child, so the check sees only the trial and what
 * was left outside the process.
 */
#include "support/fault_sweep.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos_error.h"
#include "support/temp_drive.h"

namespace hpw::testing {

namespace {

// Statuses the child ends with when it returns from the call; neither is a
// DOS error number the run-time error report could give.
constexpr int kNotReachedStatus = 250;
constexpr int kLivedWithStatus = 251;

// Enough for any run of the small pieces the sweeps try.
constexpr int kMostCallsOfAKind = 100000;

const char* OutcomeName(FaultOutcome outcome) {
  switch (outcome) {
    case FaultOutcome::kNotReached: return "not reached";
    case FaultOutcome::kLivedWith: return "lived with";
    case FaultOutcome::kStopped: return "stopped";
    case FaultOutcome::kBroken: return "broken";
  }
  return "?";
}

// The report of a stop is the last line of standard output, after what the
// screen received.
bool EndsWithRuntimeError(const std::string& out) {
  // The search starts at the next to last byte, so a closing line end is not taken for the start
  // of the last line: "a\nRuntime error 5\n" finds the break at 1 and compares from 2. For a
  // single byte the subtraction wraps to npos, which searches the whole text.
  if (out.empty()) return false;
  const size_t before_last = out.find_last_of('\n', out.size() - 2);
  const size_t last = before_last == std::string::npos ? 0 : before_last + 1;
  return out.compare(last, 14, "Runtime error ") == 0;
}

FaultTrial TrialOf(int status, std::string out) {
  FaultTrial trial;
  trial.Out = std::move(out);
  // The outcome stays kBroken here; a child killed by signal 11 gets status 139.
  if (!WIFEXITED(status)) {
    trial.ExitStatus = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return trial;
  }
  trial.ExitStatus = WEXITSTATUS(status);
  if (trial.ExitStatus == kNotReachedStatus) {
    trial.Outcome = FaultOutcome::kNotReached;
  } else if (trial.ExitStatus == kLivedWithStatus) {
    // A child that exits with 0 by itself matches no branch and stays broken, since a call that
    // returns ends with one of the two statuses above.
    trial.Outcome = FaultOutcome::kLivedWith;
  } else if (trial.ExitStatus != 0 && EndsWithRuntimeError(trial.Out)) {
    trial.Outcome = FaultOutcome::kStopped;
  }
  return trial;
}

}  // namespace

int SweepError(FileOpKind kind) {
  return kind == kOpWrite || kind == kOpClose ? kDosWriteError : kDosAccessDenied;
}

FaultTrial TryWithFault(FileOpKind kind, int nth, const std::function<void()>& call) {
  char out_name[] = "/tmp/hpwtXXXXXX";
  const int out_fd = mkstemp(out_name);
  if (out_fd < 0) return FaultTrial{};
  // Text still buffered at the fork would be copied into the child and flushed again there, into
  // the captured output.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out_fd, STDOUT_FILENO);
    ClearFaults();
    if (nth > 0) InjectFault(kind, nth, SweepError(kind));
    call();
    // The fault counts as reached once it is no longer armed. With nth 0 nothing was armed, and
    // the status below is chosen by nth alone.
    const bool reached = nth > 0 && ArmedFaultCount() == 0;
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors inherited from the test process, and
    // stdio's own flush, hence the fflush before it.
    _exit(reached || nth == 0 ? kLivedWithStatus : kNotReachedStatus);
  }
  int status = 0;
  // After a failed fork waitpid must not run: with -1 it would wait for whichever child ends
  // first.
  if (child < 0 || waitpid(child, &status, 0) != child) status = -1;
  close(out_fd);
  std::string out = ReadHostFile(out_name);
  unlink(out_name);
  return TrialOf(status, std::move(out));
}

SweepResult SweepEveryCall(
    const std::function<void()>& prepare, const std::function<void()>& call,
    const std::function<std::string(FileOpKind, int, const FaultTrial&)>& check) {
  SweepResult result;
  for (int k = 0; k < kOpKindCount; ++k) {
    const FileOpKind kind = static_cast<FileOpKind>(k);
    // If a call opens three files whatever fails, runs 1 to 3 are counted and run 4 ends the loop,
    // so prepare has run four times.
    for (int nth = 1; nth <= kMostCallsOfAKind; ++nth) {
      prepare();
      const FaultTrial trial = TryWithFault(kind, nth, call);
      if (trial.Outcome == FaultOutcome::kNotReached) break;
      ++result.Trials;
      std::string faults;
      if (trial.Outcome == FaultOutcome::kBroken) {
        faults = "ended with status " + std::to_string(trial.ExitStatus) +
                 " and no run-time error report: " + trial.Out + "\n";
      }
      // The check is called after a broken run too, and its text joins the paragraph begun above.
      faults += check(kind, nth, trial);
      if (!faults.empty()) {
        result.Faults += "call " + std::to_string(nth) + " of " + FileOpName(kind) + " failed (" +
                         OutcomeName(trial.Outcome) + "):\n" + faults;
      }
    }
  }
  return result;
}

}  // namespace hpw::testing
