// The block of statistics that closes every run.
#pragma once

#include <cstdint>

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

void ReportSummary(RunContext& run);

// Elapsed seconds between two 16-bit times of day, one day added when the
// day of week changed, read as a signed 16-bit number.
int16_t ElapsedSeconds(uint16_t start_seconds, uint16_t start_day, uint16_t now_seconds,
                       uint16_t now_day);

// A duration as the summary shows it: the minutes, and the seconds with one
// "0" in front when they are less than 10.
struct DurationText {
  BoundedString<4> Minutes;
  String Seconds;
};
DurationText FormatDuration(int16_t elapsed_seconds);

}  // namespace hpw
