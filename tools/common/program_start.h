// The start every archiver makes, once its --help and --version words have
// been answered.
#pragma once

#include "common/bundle_replace.h"

namespace hpw::tool {

// Starts the DOS platform under the program's name (argv[0]), lets a file
// size limit fail the write rather than kill the process midway, and
// answers the hand-off from the environment. platform_started: the
// process has started the platform already, with the drives and the
// current folder the program runs with (hpwcmd, which carries the
// programs), and it is not started again, so the folder indexes that start
// built stay.
BundleHandOff StartArchiver(const char* program_name, bool platform_started);

}  // namespace hpw::tool
