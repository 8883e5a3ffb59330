#include "run/own_address.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/failure_report.h"
#include "platform/read_lines.h"
#include "run/setup_checks.h"
#include "text/words.h"

namespace hpw {

namespace {

constexpr const char* kScheduleFileName = "SCHEDULE.BBS";

// Lines of the schedule file longer than this count with their first bytes.
using ScheduleLine = BoundedString<80>;

// Which of the two lines the schedule file had, for the warning when one
// is missing.
struct AddressLinesSeen {
  bool Net = false;
  bool Node = false;
};

// The value after a prefix, verbatim: nothing is trimmed or checked, so a
// blank after the equals sign is kept as part of the number.
BoundedString<3> ValueAfter(const String& line, int prefix_length) {
  return SubString(line, static_cast<int16_t>(prefix_length + 1), 3);
}

void TakeAddressLine(RunContext& run, const String& line, AddressLinesSeen* seen) {
  if (LeftStr(line, 4) == "NET=") {
    run.OwnNet = ValueAfter(line, 4);
    seen->Net = true;
  } else if (LeftStr(line, 5) == "NODE=") {
    run.OwnNode = ValueAfter(line, 5);
    seen->Node = true;
  }
}

BoundedString<3> ZeroFilled(const BoundedString<3>& number) {
  return Replicate("0", 3 - number.Length()) + number;
}

// The run goes on with 000 for a missing number, but the sysop should know
// that the hops it writes then name no real system.
void WarnAboutMissingLines(const AddressLinesSeen& seen, const RunContext& run,
                           std::string_view schedule_name) {
  if (seen.Net && seen.Node) return;
  const char* missing = !seen.Net && !seen.Node ? "no NET= and no NODE= line"
                        : !seen.Net             ? "no NET= line"
                                                : "no NODE= line";
  WriteWarning(FullDosPath(schedule_name) + " has " + missing + "; the own address is taken as " +
               run.OwnNet.Str() + "/" + run.OwnNode.Str());
}

}  // namespace

void ReadOwnAddress(RunContext& run) {
  TextFile schedule;
  AssignText(schedule, (run.HomeDir + kScheduleFileName).View());
  Check(ResetText(schedule), ScheduleAdvice(run.HomeDir.View()));
  ScheduleLine line;
  AddressLinesSeen seen;
  while (ReadNextLine(schedule, &line)) TakeAddressLine(run, UpperCase(line), &seen);
  Check(CloseText(schedule));
  run.OwnNet = ZeroFilled(run.OwnNet);
  run.OwnNode = ZeroFilled(run.OwnNode);
  WarnAboutMissingLines(seen, run, schedule.Name);
}

}  // namespace hpw
