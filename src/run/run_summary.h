// The block of statistics that closes every run.
#pragma once

#include <cstdint>
#include <string>

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

void ReportSummary(RunContext& run);

// The messages whose Route line the run started, added or updated.
int RoutedMessages(const RunCounters& counters);

// The one line a quiet run ends its screen with: "2 bundles handled, 5
// messages routed, 1 bundles left alone, duration 0:03"; the bundles are
// the top-level ones, and those left alone are the ones met that were
// neither unchanged nor handled.
std::string QuietSummaryLine(const RunContext& run, int16_t elapsed_seconds);

// Shows it on the screen (the log has the whole summary).
void ShowQuietSummary(const RunContext& run);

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
