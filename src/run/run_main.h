#pragma once

#include "context/run_context.h"
#include "run/command_line.h"

namespace hpw {

// The whole run, from start-up to the exit status 0 of a complete run, as
// the command line chose it.
[[noreturn]] void RunMain(RunContext& run, const CommandChoice& choice);

}  // namespace hpw
