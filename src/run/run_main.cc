#include "run/run_main.h"

#include <cstdio>
#include <string>

#include "context/report.h"
#include "db/bundle_db.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/runtime_error_log.h"
#include "run/data_path_check.h"
#include "run/init_run.h"
#include "run/run_summary.h"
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
  std::fprintf(stderr, "hopward: the start directory %s is longer than the 80 bytes a DOS path may have here\n",
               start.c_str());
  DosExit(3);
}

}  // namespace

void RunMain(RunContext& run) {
  RefuseStartDirectoryTooLong();
  RefuseUnusableDataPaths();
  CopyRuntimeErrorsTo(&run.LogFile);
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
