#include "run/run_main.h"

#include <cstdio>
#include <string>

#include "context/report.h"
#include "db/bundle_db.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/folder_lock.h"
#include "platform/process.h"
#include "platform/runtime_error_log.h"
#include "run/data_path_check.h"
#include "run/init_run.h"
#include "run/run_summary.h"
#include "run/setup_checks.h"
#include "walk/tidy_work_dir.h"
#include "walk/walk_directory.h"

namespace hpw {

namespace {

// The run comes back to its start directory through SavedDir, which holds
// 80 bytes; from a deeper directory it could never return, and every run
// would end in a run-time error without saving the database.
void RefuseStartDirectoryTooLong() {
  const std::string start = CurrentDosDirectory();
  if (start.size() <= static_cast<size_t>(BoundedString<80>::Capacity())) return;
  std::fprintf(
      stderr,
      "hopward: the start directory %s is longer than the 80 bytes a DOS path may have here\n",
      start.c_str());
  DosExit(3);
}

// The exit status of the mail systems for "temporary failure, try later".
constexpr int kStatusTryLater = 75;

// One run at a time per outbound folder: a second one would tidy away the
// first one's live work folder. The lock is held until the process ends,
// however it ends; a second run touches nothing, not even the log. Where
// the folder is missing the run goes on to report that as it always has.
void RefuseSecondRun() {
  FolderLockResult lock = LockDosFolder("\\mailout");
  if (lock.Error != kDosLockViolation) return;
  const std::string drive = CurrentDosDirectory().substr(0, 2);
  const std::string holder =
      lock.Holder > 0 ? " (process " + std::to_string(lock.Holder) + ")" : "";
  std::fprintf(stderr,
               "hopward: %s\\MAILOUT (%s) is being handled by another run%s; try again later\n",
               drive.c_str(), ResolveDosPath("\\mailout").HostPath.c_str(), holder.c_str());
  DosExit(kStatusTryLater);
}

}  // namespace

void RunMain(RunContext& run) {
  RefuseStartDirectoryTooLong();
  RefuseSecondRun();
  RefuseUnusableDataPaths();
  CopyRuntimeErrorsTo(&run.LogFile);
  ConsoleOpen();
  InitRun(run);
  run.SavedDir = CurrentDosDirectory();
  Check(ChangeDir("\\mailout"), OutboundAdvice());
  if (WorkDirIsLink()) {
    ReportWrite(run, 12, "Removed the link x from \\MAILOUT; what it points to is left alone");
    ReportNewline(run);
  }
  if (TidyWorkDir(run)) {
    ReportWrite(run, 12, "Tidied up HPW work files, previous run must have failed!");
    ReportNewline(run);
    ReportNewline(run);
  }
  WalkDirectory(run, nullptr);
  ReportSummary(run);
  Check(ChangeDir(run.SavedDir.View()));
  Check(CloseText(run.LogFile));
  SaveDatabase(run);
  DosExit(0);
}

}  // namespace hpw
