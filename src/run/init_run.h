// Start-up: clock and stamps, environment and paths, database, log, banner
// and the own address.
#pragma once

#include <cstdint>

#include "context/run_context.h"
#include "platform/clock.h"
#include "text/bounded_string.h"

namespace hpw {

void InitRun(RunContext& run);

// The pieces of start-up that depend only on their inputs.
uint16_t StartSecondsOf(int hour, int minute, int second);
BoundedString<4> BuildHourStamp(int day_of_week, int hour);
BoundedString<80> BuildRunStamp(const DosDate& date, const DosClockTime& time);
// GTPATH's value as a folder name that ends in a backslash.
BoundedString<80> BuildHomeDir(const String& gtpath);
// The database or log path: the folder named by the variable's value, or
// HomeDir when it is empty, followed by the file name.
BoundedString<80> BuildDataPath(const String& variable_value, const BoundedString<80>& home_dir,
                                const String& file_name);

}  // namespace hpw
