#pragma once

#include "context/run_context.h"

namespace hpw {

// The whole run, from start-up to the exit status 0 of a complete run.
[[noreturn]] void RunMain(RunContext& run);

}  // namespace hpw
