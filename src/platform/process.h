// Starting the command interpreter and ending the process.
#pragma once

#include <string>

namespace hpw {

// Starts the host program with the command tail as its single argument and
// waits for it to end. Whether it started and how it ended are not answered;
// an empty program name starts nothing.
void RunProgram(const std::string& host_program, const std::string& tail);

// How a started program ended.
struct ProgramOutcome {
  bool Started = false;
  bool Exited = false;  // it ended by itself, with Status; otherwise a signal ended it
  int Status = 0;
  int Signal = 0;
};

// RunProgram, answering how the program ended.
ProgramOutcome RunProgramFor(const std::string& host_program, const std::string& tail);

// The host path of the running program itself, symbolic links resolved;
// empty when the host does not say.
std::string RunningProgramPath();

// True when the host path names a regular file this process may run.
bool IsHostProgram(const std::string& host_path);

// The host's number for this process.
int OwnProcessId();

// True while a process of that number exists (whoever's it is).
bool ProcessExists(int pid);

// Resets the screen colour, flushes the standard streams and ends the process.
[[noreturn]] void DosExit(int status);

}  // namespace hpw
