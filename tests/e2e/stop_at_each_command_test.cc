// hopward asked to stop by a signal before each command of a run, then run
// again: a clean stop finishes the command under way, says so in the log,
// exits 128 + the signal and saves what it did, so that the next run does
// only the rest (each command of an uninterrupted run once in the two runs
// together); a second signal ends hopward at once, and the next run still
// gives the uninterrupted result.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "outbound_fixture.h"
#include "outbound_run_fixture.h"
#include "support/temp_drive.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ReadHostFile;
using hpw::testing::ShellQuoted;

struct StopCase {
  const char* Label;
  const char* Signals;  // what the COMSPEC script sends before the command
  bool RunsCommand;     // the command is run after the signals
  int CleanStopSignal;  // the signal of a clean stop; 0: ended at once
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.Label; }

// Empty when the commands in the file are those of the list, each as often;
// otherwise the ones the file has.
std::string CommandsNotOnceEach(std::vector<std::string> expected, const std::string& file) {
  std::vector<std::string> actual = SplitHostLines(ReadHostFile(file));
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  if (actual == expected) return std::string();
  std::string text = "the two runs gave these commands:\n";
  for (const std::string& line : actual) text += "  " + line + "\n";
  return text;
}

class StopAtEachCommandTest : public OutboundRunTest,
                              public ::testing::WithParamInterface<StopCase> {
 protected:
  // A COMSPEC that counts its commands in COUNT and writes their tails into
  // TAILS; at the k-th it writes the tail into STOPPED and sends the
  // signals to hopward (k 0 never does).
  std::string StopScript(const std::string& drive, int k, const StopCase& stop) const {
    const std::string hpwcmd = bin_ + "/hpwcmd";
    std::string script = CountingComspecScript(hpwcmd, drive + "/COUNT", drive + "/TAILS", k) +
                         "printf '%s\\n' \"$1\" > " + ShellQuoted(drive + "/STOPPED") + "\n" +
                         stop.Signals + "\n" +
                         (stop.RunsCommand ? "exec " + hpwcmd + " \"$1\"\n" : "exit 1\n");
    return hpw::testing::WriteScript(drive + "/STOP.SH", script);
  }
};

TEST_P(StopAtEachCommandTest, EveryStopThenAFullRunGivesTheUninterruptedResult) {
  const StopCase stop = GetParam();
  std::vector<std::string> stamps;
  const TreeContents expected = MakeOutboundAfterAnEarlierRun(&stamps);
  ASSERT_FALSE(HasFailure());

  const std::string whole = CopyOfDrive();
  ProgramResult uninterrupted = HopwardOn(whole, StopScript(whole, 0, stop));
  ASSERT_EQ(uninterrupted.ExitStatus, 0) << uninterrupted.Out << uninterrupted.Err;
  const int commands = std::stoi(ReadHostFile(whole + "/COUNT"));
  const std::vector<std::string> tails = SplitHostLines(ReadHostFile(whole + "/TAILS"));
  RemoveDrive(whole);
  ASSERT_GE(commands, 8) << "the run should have used the archivers";

  const std::string stop_line =
      stop.CleanStopSignal == 0
          ? std::string()
          : std::string("Stopped by ") + (stop.CleanStopSignal == SIGINT ? "SIGINT" : "SIGTERM") +
                "; the bundles not yet handled are left for the next run\r\n";
  std::vector<std::string> failed;
  std::string first_failure;
  for (int k = 1; k <= commands; ++k) {
    const std::string drive = CopyOfDrive();
    ProgramResult stopped = HopwardOn(drive, StopScript(drive, k, stop));
    const std::string tail = ReadHostFile(drive + "/STOPPED");
    const std::string log = ReadHostFile(drive + "/HOPWARD.LOG");
    std::string faults;
    if (tail.empty()) faults += "the script did not act\n";
    if (stop.CleanStopSignal != 0) {
      if (stopped.Signal != 0 || stopped.ExitStatus != 128 + stop.CleanStopSignal)
        faults += "not a clean stop: status " + std::to_string(stopped.ExitStatus) + "\n";
      // The line stands in the run's own block, before its summary.
      const size_t line = log.rfind(stop_line);
      if (line == std::string::npos || log.find(" PKUNZIPs,", line) == std::string::npos)
        faults += "the log has no stop line before the summary\n";
      faults += HalfWrittenArchives(drive + "/MAILOUT");
    } else if (stopped.Signal == 0) {
      faults +=
          "not ended by the second signal: status " + std::to_string(stopped.ExitStatus) + "\n";
    }
    ProgramResult resumed = HopwardOn(drive, StopScript(drive, 0, stop));
    if (resumed.ExitStatus != 0) {
      faults += "resumed run: status " + std::to_string(resumed.ExitStatus) + " " + resumed.Out +
                resumed.Err;
    } else {
      const bool tidied = Contains(resumed.Out, "Tidied up HPW work files");
      if (stop.CleanStopSignal != 0 && tidied) faults += "the stopped run left work files\n";
      if (stop.CleanStopSignal != 0) faults += CommandsNotOnceEach(tails, drive + "/TAILS");
      std::vector<std::string> run_stamps = stamps;
      run_stamps.push_back(HourStampOf(stopped.Out));
      run_stamps.push_back(HourStampOf(resumed.Out));
      faults += FaultsOf(drive, expected, run_stamps);
      faults += HalfWrittenArchives(drive + "/MAILOUT");
    }
    if (!faults.empty()) {
      failed.push_back(std::to_string(k) + " (" + tail.substr(0, tail.find('\n')) + ")");
      if (first_failure.empty())
        first_failure = "stop at command " + failed.back() + ":\n" + faults;
    }
    RemoveDrive(drive);
  }
  std::string list;
  for (const std::string& k : failed) list += "  " + k + "\n";
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << commands << " stop points failed:\n"
                              << list << first_failure;
}

INSTANTIATE_TEST_SUITE_P(
    , StopAtEachCommandTest,
    ::testing::Values(
        // A service manager's stop, to hopward alone.
        StopCase{"Term", "kill -TERM $PPID", true, SIGTERM},
        // Ctrl-C on a terminal: to hopward's whole process group, which
        // the commands are not in.
        StopCase{"CtrlC", "kill -INT -$(cut -d' ' -f5 /proc/$PPID/stat)", true, SIGINT},
        // Two signals: the second ends hopward at once; no command runs.
        StopCase{"SecondSignal", "kill -INT $PPID\nkill -TERM $PPID", false, 0}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Label); });

}  // namespace
}  // namespace hpw::e2e
