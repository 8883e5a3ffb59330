// Finding the program a command word names.
#pragma once

#include <string>

namespace hpw::cmd {

// The host path of the program named by the command word, looked up in
// lower case first in the interpreter's own folder and then along PATH.
// Empty when there is none, and for a word that holds a path of its own.
std::string FindProgram(const std::string& command_word);

// "pkunzip" for "PKUNZIP": the name a program is looked up and started by.
std::string ProgramName(const std::string& command_word);

}  // namespace hpw::cmd
