/*
 * Gives back a run's busy flags and scratch folder, called either directly by RunMain or through
 * the callback armed for run-time errors.
 */
#include "run/run_clean_up.h"

#include "platform/runtime_error_log.h"
#include "run/dry_run.h"
#include "walk/busy_flag.h"

namespace hpw {

namespace {

void CleanUpAfterRuntimeError(void* run) { CleanUpRun(*static_cast<RunContext*>(run)); }

}  // namespace

void ArmRunCleanUp(RunContext& run) { SetRuntimeErrorCleanUp(CleanUpAfterRuntimeError, &run); }

void CleanUpRun(RunContext& run) {
  // Disarmed first, so an error during the releases cannot start this clean-up again.
  SetRuntimeErrorCleanUp(nullptr, nullptr);
  ReleaseAllBusyFlags(run.BusyFlags);
  if (!run.ScratchDrive.empty()) RemoveScratchDrive(run.ScratchDrive);
  run.ScratchDrive.clear();
}

}  // namespace hpw
