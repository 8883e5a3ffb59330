// Pointing standard output at the file a command line names.
#pragma once

#include <string>

#include "hpwcmd/command_line.h"

namespace hpw::cmd {

// Opens the target (NUL discards; another name is a DOS path, created in
// upper case) and makes it standard output. False with a reason on failure;
// standard output is then unchanged.
bool RedirectOutput(const Redirection& output, std::string* why);

}  // namespace hpw::cmd
