// Start-up: clock and stamps, environment and paths, database, log, banner
// and the own address.
#pragma once

#include <cstdint>
#include <string>

#include "context/run_context.h"
#include "platform/clock.h"
#include "platform/run_identity.h"
#include "text/bounded_string.h"

namespace hpw {

struct StartPaths;

// Fills the run from the clock and the paths (checked before by
// RefuseUnusableStart), loads the database, opens the log and writes the
// banner, then reads the own address.
// user is whom the run acts as (ActAsOutboundOwner).
void InitRun(RunContext& run, const StartPaths& paths, const HostUser& user);

// Its two halves: everything up to the loaded database (with the tries of
// the data files' folders when asked for), then the log and the banner.
void PrepareRun(RunContext& run, const StartPaths& paths, const HostUser& user,
                bool try_data_files);
void OpenRunLog(RunContext& run, const std::string& log_path);

// The pieces of start-up that depend only on their inputs.
uint16_t StartSecondsOf(int hour, int minute, int second);
BoundedString<4> BuildHourStamp(int day_of_week, int hour);
BoundedString<80> BuildRunStamp(const DosDate& date, const DosClockTime& time);

}  // namespace hpw
