/*
 * Keeps one pointer to the table in use; it starts at the table that runs host processes and is
 * never null, for installing nullptr puts that table back.
 */
#include "walk/command_table.h"

namespace hpw {

namespace {

ProgramOutcome RunProcess(void*, const std::string& interpreter, const std::string& tail) {
  return RunProgramFor(interpreter, tail);
}

constexpr CommandTable kProcessTable{RunProcess, nullptr};

const CommandTable* active_table = &kProcessTable;

}  // namespace

const CommandTable& ProcessCommandTable() { return kProcessTable; }

const CommandTable& ActiveCommandTable() { return *active_table; }

void InstallCommandTable(const CommandTable* table) {
  active_table = table != nullptr ? table : &kProcessTable;
}

}  // namespace hpw
