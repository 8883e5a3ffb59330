/*
 * Each command here ends in RunCommandFor, which fetches the active table anew, so a table
 * installed between two commands serves the next one.
 */
#include "walk/run_command.h"

#include "walk/command_table.h"

namespace hpw {

void RunCommand(const RunContext& run, const String& tail) { RunCommandFor(run, tail); }

ProgramOutcome RunCommandFor(const RunContext& run, const String& tail) {
  const CommandTable& table = ActiveCommandTable();
  return table.Run(table.State, run.ComSpec.Str(), tail.Str());
}

void EraseThroughCommand(const RunContext& run, const String& name) {
  RunCommand(run, "/c erase " + name);
}

}  // namespace hpw
