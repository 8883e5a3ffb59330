#include "walk/tidy_work_folder.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_search.h"
#include "platform/file_identity.h"
#include "walk/run_command.h"

namespace hpw {

bool WorkFolderIsLink() {
  FileIdentity identity;
  return IdentifyFile(kWorkFolder, &identity) == kDosOk && identity.IsLink;
}

bool TidyWorkFolder(const RunContext& run) {
  // A link named x is no work folder: following it would erase whatever
  // folder it points to. The link itself goes, its target stays untouched;
  // the caller reports it, for it is no sign of a failed run.
  if (WorkFolderIsLink()) {
    Check(EraseFile(kWorkFolder));
    return false;
  }
  // Failing to enter the work folder (none there, or a plain file) is the answer "none".
  if (EnterDir(kWorkFolder) != kDosOk) return false;
  TidyWorkFolder(run);
  SearchRec search;
  for (int found = FindFirst("*.*", 0, &search); found == kDosOk; found = FindNext(&search)) {
    EraseThroughCommand(run, search.Found.Name);
  }
  Check(ChangeDir(".."));
  Check(RemoveDir(kWorkFolder));
  return true;
}

}  // namespace hpw
