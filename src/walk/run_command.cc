#include "walk/run_command.h"

#include "platform/process.h"

namespace hpw {

void RunCommand(const RunContext& run, const String& tail) {
  RunProgram(run.ComSpec.Str(), tail.Str());
}

ProgramOutcome RunCommandFor(const RunContext& run, const String& tail) {
  return RunProgramFor(run.ComSpec.Str(), tail.Str());
}

void EraseThroughCommand(const RunContext& run, const String& name) {
  RunCommand(run, "/c erase " + name);
}

}  // namespace hpw
