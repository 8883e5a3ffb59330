#include "run/run_main.h"

#include <string>

#include "context/report.h"
#include "db/bundle_db.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/runtime_error_log.h"
#include "platform/stop_request.h"
#include "run/database_view.h"
#include "run/dry_run.h"
#include "run/init_run.h"
#include "run/outbound_owner.h"
#include "run/run_clean_up.h"
#include "run/run_summary.h"
#include "run/setup_checks.h"
#include "run/setup_failure.h"
#include "run/setup_report.h"
#include "run/start_paths.h"
#include "walk/tidy_work_folder.h"
#include "walk/walk_folder.h"

namespace hpw {

namespace {

// The exit status of a run stopped by a signal, as a shell tells a program
// the signal ended.
constexpr int kStatusBundlesNeedCare = 1;

int StoppedStatus(int signal_number) { return 128 + signal_number; }

void ReportStop(RunContext& run, int signal_number) {
  ReportNeedsAttention(run);
  ReportWrite(run, ReportColor::kLightRed,
              std::string("Stopped by ") + StopSignalName(signal_number) +
                  "; the bundles not yet handled are left for the next run");
  ReportNewline(run);
}

// The start of a dry run: the checks and the database as for a run (the
// data files' folders judged, not tried), then the private copies, which
// the rest of the run works on, in the scratch folder the run then holds.
void StartDryRun(RunContext& run, const StartPaths& paths, const HostUser& user) {
  PrepareRun(run, paths, user, false);
  std::string why;
  std::string scratch = MakeScratchDrive(ResolveDosPath("\\mailout").HostPath, &why);
  if (scratch.empty()) {
    RefuseSetUp({"cannot make the private copies of a dry run", std::string(), std::string(), why,
                 "set TMPDIR to a folder with room for a copy of \\MAILOUT"});
  }
  run.ScratchDrive = scratch;
  EnterScratchDrive(scratch);
  AssignText(run.DatFile, "\\HOPWARD.DAT");
  OpenRunLog(run, "\\HOPWARD.LOG");
  ReportNeedsAttention(run);
  ReportWrite(run, ReportColor::kLightRed,
              "Dry run on private copies in " + BoundedString<80>(scratch).Str() +
                  "; \\MAILOUT, the database and the log are left as they are");
  ReportNewline(run);
}

}  // namespace

void RunMain(RunContext& run, const CommandChoice& choice) {
  const StartPaths paths = StartPathsFromEnvironment();
  const HostUser user = ActAsOutboundOwner(paths);
  if (choice.Action == kActionCheck) ShowSetUp(paths);
  if (choice.Action == kActionDatabase) ShowDatabase(run, paths);
  RefuseUnusableStart(paths);
  CopyRuntimeErrorsTo(&run.LogFile);
  ArmRunCleanUp(run);
  ConsoleOpen();
  ArmStopRequest();
  run.CopyListings = choice.CopyListings;
  run.Quiet.On = choice.Quiet;
  if (choice.DryRun) {
    StartDryRun(run, paths, user);
  } else {
    InitRun(run, paths, user);
  }
  run.SavedDir = CurrentDosDirectory();
  Check(ChangeDir("\\mailout"), OutboundAdvice());
  bool link_removed = false;
  const bool tidied = TidyWorkFolder(run, &link_removed);
  if (link_removed) {
    ReportNeedsAttention(run);
    ReportWrite(run, ReportColor::kLightRed,
                "Removed the link x from \\MAILOUT; what it points to is left alone");
    ReportNewline(run);
  }
  if (tidied) {
    ReportNeedsAttention(run);
    ReportWrite(run, ReportColor::kLightRed,
                "Tidied up HPW work files, previous run must have failed!");
    ReportNewline(run);
    ReportNewline(run);
  }
  WalkFolder(run, nullptr);
  const int stop_signal = StopRequestSignal();
  if (stop_signal != 0) ReportStop(run, stop_signal);
  ReportSummary(run);
  if (run.Quiet.On) ShowQuietSummary(run);
  Check(ChangeDir(run.SavedDir.View()));
  Check(CloseText(run.LogFile));
  SaveDatabase(run);
  CleanUpRun(run);
  if (stop_signal != 0) DosExit(StoppedStatus(stop_signal));
  // A complete run that left a bundle alone for a reason a sysop must act
  // on says so, for cron's mail and a unit's OnFailure=.
  DosExit(run.Counters.BundlesNeedingCare > 0 ? kStatusBundlesNeedCare : 0);
}

}  // namespace hpw
