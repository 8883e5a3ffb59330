// Starting the command interpreter and ending the process.
#pragma once

#include <string>

namespace hpw {

// Starts the host program with the command tail as its single argument and
// waits for it to end. Whether it started and how it ended are not answered;
// an empty program name starts nothing.
void RunProgram(const std::string& host_program, const std::string& tail);

// Resets the screen colour, flushes the standard streams and ends the process.
[[noreturn]] void DosExit(int status);

}  // namespace hpw
