// hopward --database: what HOPWARD.DAT holds, for a person to read: each
// top-level bundle with its size and its date and time (local, as the
// database keeps them), and the nested bundles known inside it. Only
// reads the file.
#pragma once

#include <cstdint>
#include <string>

#include "context/run_context.h"
#include "run/start_paths.h"

namespace hpw {

// "2026-12-26 04:47:50" for a DOS date and time packed as the database
// keeps them (the date in the upper 16 bits, the time in the lower).
std::string PackedTimeText(int32_t packed);

// The lines for the database loaded into run.BundleList, in the file's order.
std::string DatabaseText(const RunContext& run);

// Loads the database named by the paths and prints it on standard output;
// ends the process with 0, or the run-time error of a failed read.
[[noreturn]] void ShowDatabase(RunContext& run, const StartPaths& paths);

}  // namespace hpw
