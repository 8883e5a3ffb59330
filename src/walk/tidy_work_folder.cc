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

bool TidyWorkFolder(const RunContext& run, bool* link_removed) {
  // Entering never follows a link, so the folder is entered first: none
  // there (or a plain file of that name) is the usual answer, "none", and
  // only a folder that would not be entered is looked at closer. A link
  // named x is no work folder: following it would erase whatever folder it
  // points to. The link itself goes, its target stays untouched; the caller
  // reports it, for it is no sign of a failed run.
  const int entered = EnterDir(kWorkFolder);
  if (entered != kDosOk) {
    if (!IsAbsence(entered) && WorkFolderIsLink()) {
      Check(EraseFile(kWorkFolder));
      if (link_removed != nullptr) *link_removed = true;
    }
    return false;
  }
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
