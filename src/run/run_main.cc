#include "run/run_main.h"

#include "db/bundle_db.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "run/init_run.h"
#include "run/report.h"
#include "run/run_summary.h"
#include "walk/tidy_work_dir.h"
#include "walk/walk_directory.h"

namespace hpw {

void RunMain(RunContext& run) {
  ConsoleOpen();
  InitRun(run);
  run.SavedDir = CurrentDosDirectory();
  Check(ChangeDir("\\mailout"));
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
