// Text for the command lines that tests hand to /bin/sh.
#pragma once

#include <string>
#include <string_view>

namespace hpw::testing {

// The text as one shell word, whatever bytes it holds.
std::string ShellQuoted(std::string_view text);

}  // namespace hpw::testing
