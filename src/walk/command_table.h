// Every outside command of the walk (the archivers and the interpreter's
// erase) goes through one table, as every host file-system call goes through
// the file table: a test can then play the interpreter and the archivers in
// the walk's own process, and act on the bundles between two commands.
#pragma once

#include <string>

#include "platform/process.h"

namespace hpw {

struct CommandTable {
  // Starts the command interpreter (a host path) with the tail as its single
  // argument in the current folder, waits for it and answers how it ended.
  ProgramOutcome (*Run)(void* state, const std::string& interpreter, const std::string& tail);
  // Handed to Run as it is: whatever the table needs between two commands.
  void* State = nullptr;
};

// The table that starts host processes.
const CommandTable& ProcessCommandTable();

// The table in use; the process one unless a test installed another.
const CommandTable& ActiveCommandTable();
void InstallCommandTable(const CommandTable* table);  // nullptr: back to processes

}  // namespace hpw
