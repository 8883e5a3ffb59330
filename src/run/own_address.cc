#include "run/own_address.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/read_lines.h"
#include "text/words.h"

namespace hpw {

namespace {

constexpr const char* kScheduleFileName = "SCHEDULE.BBS";

// Lines of the schedule file longer than this count with their first bytes.
using ScheduleLine = BoundedString<80>;

// The value after a prefix, verbatim: nothing is trimmed or checked, so a
// blank after the equals sign is kept as part of the number.
BoundedString<3> ValueAfter(const String& line, int prefix_length) {
  return SubString(line, static_cast<int16_t>(prefix_length + 1), 3);
}

void TakeAddressLine(RunContext& run, const String& line) {
  if (LeftStr(line, 4) == "NET=") {
    run.OwnNet = ValueAfter(line, 4);
  } else if (LeftStr(line, 5) == "NODE=") {
    run.OwnNode = ValueAfter(line, 5);
  }
}

BoundedString<3> ZeroFilled(const BoundedString<3>& number) {
  return Replicate("0", 3 - number.Length()) + number;
}

}  // namespace

void ReadOwnAddress(RunContext& run) {
  TextFile schedule;
  AssignText(schedule, (run.HomeDir + kScheduleFileName).View());
  Check(ResetText(schedule));
  ScheduleLine line;
  while (ReadNextLine(schedule, &line)) TakeAddressLine(run, UpperCase(line));
  Check(CloseText(schedule));
  run.OwnNet = ZeroFilled(run.OwnNet);
  run.OwnNode = ZeroFilled(run.OwnNode);
}

}  // namespace hpw
