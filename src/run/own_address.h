// The system's own net and node, read at every start from the mail system's
// schedule file SCHEDULE.BBS in HomeDir. Every hop the run writes carries
// them, so a run never starts without a good one.
#pragma once

#include <string>
#include <vector>

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

inline constexpr char kScheduleFileName[] = "SCHEDULE.BBS";

// The largest net or node number: the hop holds three digits of each.
inline constexpr int kLargestAddressNumber = 999;

struct OwnAddress {
  BoundedString<3> Net;   // three digits, with leading zeros
  BoundedString<3> Node;  // three digits, with leading zeros
  std::string Problem;    // empty when both are good; else "line 3: NET=abc is not a number"
};

// The own address from the schedule file's lines: the last "NET=" and
// "NODE=" lines (any letter case, at the start of the line) give it, their
// values with blanks and tabs around them left out. A missing line, or a
// value that is not a number from 1 to 999, is a problem naming the line
// and the value. Only the first 80 bytes of a line are looked at.
OwnAddress AddressFromScheduleLines(const std::vector<std::string>& lines);

// The lines of SCHEDULE.BBS in the home folder, each ended by CR LF, CR or
// LF alone. A missing file, or any failed read, ends the run with the
// run-time error report (2 for a missing file).
std::vector<std::string> ReadScheduleLines(const BoundedString<80>& home_dir);

// Fills run.OwnNet and run.OwnNode, and the two hop forms of them, from the
// schedule file in run.HomeDir; a problem with the address ends the run
// with the set-up status, naming the file, the line and the value.
void ReadOwnAddress(RunContext& run);

}  // namespace hpw
