#include "walk/tidy_work_dir.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_search.h"
#include "walk/run_command.h"

namespace hpw {

bool TidyWorkDir(const RunContext& run) {
  // Failing to enter "x" (none there, or a plain file) is the answer "none".
  if (ChangeDir("x") != kDosOk) return false;
  TidyWorkDir(run);
  SearchRec search;
  for (int found = FindFirst("*.*", 0, &search); found == kDosOk; found = FindNext(&search)) {
    EraseThroughCommand(run, search.Found.Name);
  }
  Check(ChangeDir(".."));
  Check(RemoveDir("x"));
  return true;
}

}  // namespace hpw
