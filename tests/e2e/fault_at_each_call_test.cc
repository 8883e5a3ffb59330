// hopward stopped by a failed file operation at every call of each kind,
// then run again to the end: every message is still there, traced exactly
// once, every bundle passes its archiver's test, no work file is left, the
// earlier log is kept, and the database fits the folder, just as after one
// run that was never broken off.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "outbound_fixture.h"
#include "outbound_run_fixture.h"
#include "platform/file_ops.h"
#include "support/fault_sweep.h"
#include "support/temp_drive.h"

namespace hpw::e2e {
namespace {

// How many calls of a kind the sweep fails: with HPW_FAULT_SWEEP=full
// (scripts/fault-sweep.sh) every one, else this many spread from the first
// call to the last, so that the tests stay short however many calls later
// kinds have.
constexpr int kCallsToFailPerKind = 6;

std::vector<int> CallsToFail(int calls) {
  const char* sweep = std::getenv("HPW_FAULT_SWEEP");
  const bool full = sweep != nullptr && std::string(sweep) == "full";
  std::vector<int> chosen;
  if (full || calls <= kCallsToFailPerKind) {
    for (int nth = 1; nth <= calls; ++nth) chosen.push_back(nth);
    return chosen;
  }
  for (int i = 0; i < kCallsToFailPerKind; ++i) {
    chosen.push_back(1 + (calls - 1) * i / (kCallsToFailPerKind - 1));
  }
  return chosen;
}

class FaultSweepTest : public OutboundRunTest, public ::testing::WithParamInterface<int> {
 protected:
  // hopward on the drive with the nth call of the kind failing.
  ProgramResult FaultedRun(const std::string& drive, FileOpKind kind, int nth) const {
    std::map<std::string, std::string> env = HopwardEnvironment(drive, comspec_);
    env["HPW_TEST_FAULT"] = std::string(FileOpName(kind)) + "," + std::to_string(nth) + "," +
                            std::to_string(hpw::testing::SweepError(kind));
    return RunProgram({bin_ + "/hopward"}, {.Folder = drive, .Env = env});
  }

  static bool Struck(const ProgramResult& result) {
    return result.Err.find("test fault: call ") != std::string::npos;
  }

  bool StrikesOnACopy(FileOpKind kind, int nth) {
    const std::string drive = CopyOfDrive();
    const bool struck = Struck(FaultedRun(drive, kind, nth));
    RemoveDrive(drive);
    return struck;
  }

  // The number of calls of the kind a whole run makes: the last nth whose
  // fault still strikes (the runs are alike up to the failed call), found by
  // doubling and then halving.
  int CallsOfKind(FileOpKind kind) {
    if (!StrikesOnACopy(kind, 1)) return 0;
    int strikes = 1, misses = 2;
    while (StrikesOnACopy(kind, misses)) {
      strikes = misses;
      misses *= 2;
    }
    while (misses - strikes > 1) {
      const int middle = strikes + (misses - strikes) / 2;
      (StrikesOnACopy(kind, middle) ? strikes : misses) = middle;
    }
    return strikes;
  }
};

TEST_P(FaultSweepTest, EveryFailedCallThenAFullRunGivesTheUninterruptedResult) {
  const FileOpKind kind = static_cast<FileOpKind>(GetParam());
  std::vector<std::string> stamps;
  const TreeContents expected = MakeOutboundAfterAnEarlierRun(&stamps);
  ASSERT_FALSE(HasFailure());
  const std::string earlier_log = ReadFile("HOPWARD.LOG");
  ASSERT_FALSE(earlier_log.empty());

  const int calls = CallsOfKind(kind);
  // Every run that handles a bundle opens, reads, writes and closes files
  // and makes and enters a work folder: a sweep that finds none of these
  // calls has lost its means of failing them.
  const bool every_run_has_them = kind == kOpOpen || kind == kOpRead || kind == kOpWrite ||
                                  kind == kOpClose || kind == kOpMakeDir || kind == kOpChangeDir;
  if (every_run_has_them) {
    EXPECT_GT(calls, 0) << "no call of " << FileOpName(kind) << " failed";
  }
  const std::vector<int> chosen = CallsToFail(calls);
  std::vector<std::string> failed;
  std::string first_failure;
  for (int nth : chosen) {
    const std::string drive = CopyOfDrive();
    ProgramResult faulted = FaultedRun(drive, kind, nth);
    std::string faults;
    if (!Struck(faulted)) faults += "the fault did not strike\n";
    // A failed call is either lived with or ends the run with the run-time
    // error report; never with a signal or a sanitizer's report. Lived with,
    // it may leave the one bundle it struck alone for the sysop: status 1.
    const bool left_one_alone =
        faulted.ExitStatus == 1 && (faulted.Out.find(", left alone\n") != std::string::npos ||
                                    faulted.Out.find(", left as it is") != std::string::npos);
    // Or it struck a set-up check, which refuses the run before any work,
    // naming what it could not use.
    const bool refused_at_set_up = (faulted.ExitStatus == 78 || faulted.ExitStatus == 5) &&
                                   faulted.Err.find("hopward: cannot ") != std::string::npos;
    if (faulted.ExitStatus != 0 && !left_one_alone && !refused_at_set_up &&
        faulted.Out.find("Runtime error ") == std::string::npos) {
      faults += "faulted run: status " + std::to_string(faulted.ExitStatus) +
                " without a run-time error:\n" + faulted.Out + faulted.Err;
    }
    if (hpw::testing::ReadHostFile(drive + "/HOPWARD.LOG").rfind(earlier_log, 0) != 0) {
      faults += "faulted run: the earlier runs' log is not kept\n";
    }
    ProgramResult resumed = HopwardOn(drive, comspec_);
    faults += FaultsAfterResumedRun(drive, expected, stamps, faulted, resumed);
    if (resumed.ExitStatus == 0) {
      faults += BundlesFailingTheirTest(drive + "/MAILOUT");
      if (hpw::testing::ReadHostFile(drive + "/HOPWARD.LOG").rfind(earlier_log, 0) != 0) {
        faults += "resumed run: the earlier runs' log is not kept\n";
      }
    }
    if (!faults.empty()) {
      failed.push_back(std::to_string(nth));
      if (first_failure.empty()) first_failure = "call " + failed.back() + " failed:\n" + faults;
    }
    RemoveDrive(drive);
  }
  std::string list;
  for (const std::string& nth : failed) list += " " + nth;
  std::printf("%s: %d calls in a run, %zu failed one at a time\n", FileOpName(kind), calls,
              chosen.size());
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << chosen.size() << " failed calls of "
                              << FileOpName(kind) << " (of " << calls << ") broke the run:" << list
                              << "\n"
                              << first_failure;
}

// Every kind of the table, those added later too.
INSTANTIATE_TEST_SUITE_P(, FaultSweepTest, ::testing::Range(0, static_cast<int>(kOpKindCount)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(FileOpName(static_cast<FileOpKind>(info.param)));
                         });

}  // namespace
}  // namespace hpw::e2e
