// Outside commands (the archivers and the interpreter's erase) are run by
// starting the command interpreter named by ComSpec with a tail "/c ...",
// through the command table (walk/command_table.h).
#pragma once

#include "context/run_context.h"
#include "platform/process.h"
#include "text/bounded_string.h"

namespace hpw {

// Starts ComSpec with the tail and waits for it; the outcome is not examined.
void RunCommand(const RunContext& run, const String& tail);

// RunCommand, answering how the program ended.
ProgramOutcome RunCommandFor(const RunContext& run, const String& tail);

// Erases one file of the current folder through the command interpreter.
void EraseThroughCommand(const RunContext& run, const String& name);

}  // namespace hpw
