/*
 * Gathers the state of the set-up as rows of name, place, problem and note, prints them and turns
 * them into an exit status. ResolveSetUp collects the rows from the helpers here and from the
 * checks the run shares; ShowSetUp prints them and exits. A problem is kept as text in its row
 * instead of stopping the process, so the items after it are still looked at. Problem alone
 * decides the verdict.
 */
#include "run/setup_report.h"

#include <cstdio>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/failure_report.h"
#include "platform/file_ops.h"
#include "platform/folder_lock.h"
#include "platform/process.h"
#include "platform/run_identity.h"
#include "run/own_address.h"
#include "run/setup_checks.h"
#include "run/setup_failure.h"

namespace hpw {

namespace {

std::string Where(const std::string& dos_path) {
  const ResolvedPath resolved = ResolveDosPath(dos_path);
  return FullDosPath(dos_path) + " (" + resolved.HostPath + ")";
}

// Letters with no root are skipped, so an unmapped drive is no problem; a mapped one whose host
// folder is missing is. info is read only after Stat has succeeded.
void AddDrives(std::vector<SetUpItem>* items) {
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string root = DriveRoot(drive);
    if (root.empty()) continue;
    HostFileInfo info;
    const bool there = ActiveFileOps().Stat(root.c_str(), &info) == kDosOk && info.IsDirectory;
    items->push_back({std::string("drive ") + drive + ":", root,
                      there ? std::string() : "the host folder is not there", std::string()});
  }
}

// The home folder is cut to 80 bytes both here and for ReadScheduleLines, so the file judged and
// the file read have the same name.
SetUpItem ScheduleItem(const StartPaths& paths) {
  const std::string schedule = BoundedString<80>(paths.HomeDir).Str() + kScheduleFileName;
  SetUpItem item{kScheduleFileName, Where(schedule), std::string(), std::string()};
  // Each test leans on the one before: Stat needs a path that resolved, and AccessProblem needs
  // the info Stat filled in. The access test stores its words in Problem as it runs, which is why
  // its branch is empty. The lines are read only when all tests pass.
  const ResolvedPath resolved = ResolveDosPath(schedule);
  HostFileInfo info;
  if (resolved.Error != kDosOk || !resolved.Exists) {
    item.Problem = "file not found";
  } else if (ActiveFileOps().Stat(resolved.HostPath.c_str(), &info) != kDosOk || !info.IsRegular) {
    item.Problem = "not a file";
  } else if (!(item.Problem = AccessProblem(CurrentUser(), info, 04, "read it")).empty()) {
  } else {
    const OwnAddress address =
        AddressFromScheduleLines(ReadScheduleLines(BoundedString<80>(paths.HomeDir)));
    item.Problem = address.Problem;
    if (address.Problem.empty())
      item.Note = "own address " + address.Net.Str() + "/" + address.Node.Str();
  }
  return item;
}

SetUpItem ComSpecItem() {
  const InterpreterChoice choice =
      ChooseInterpreter(GetEnvironment("COMSPEC"), RunningProgramPath());
  SetUpItem item{"COMSPEC", choice.Path.empty() ? "(none)" : choice.Path, choice.What,
                 std::string()};
  // The row has no field for advice, so it follows the problem after a semicolon.
  if (!choice.What.empty()) item.Problem += "; " + choice.Advice;
  return item;
}

// A lock held by another run goes into Note, not Problem: it is no mistake in the set-up and does
// not change the exit status. The process number is added only when Holder is above zero.
SetUpItem LockItem() {
  const FolderLockResult lock = LockDosFolder("\\mailout");
  SetUpItem item{"run lock", Where("\\MAILOUT"), std::string(), std::string()};
  if (lock.Error == kDosLockViolation) {
    item.Note =
        "another run holds it" +
        (lock.Holder > 0 ? " (process " + std::to_string(lock.Holder) + ")" : std::string()) +
        "; a run now would exit 75";
  } else {
    item.Note = "no other run";
  }
  return item;
}

}  // namespace

std::vector<SetUpItem> ResolveSetUp(const StartPaths& paths) {
  std::vector<SetUpItem> items;
  const HostUser user = CurrentUser();
  AddDrives(&items);
  const std::string home = BoundedString<80>(paths.HomeDir).Str();
  items.push_back({"home folder (GTPATH)", Where(home),
                   IsDosFolder(home) ? std::string() : "path not found", std::string()});
  items.push_back(ScheduleItem(paths));
  // The two paths are judged as a pair first. A problem found there is shown on both rows, and
  // file access is then not asked about, since a path that is too long would be cut to name
  // another file.
  const std::string data_problem = DataPathProblem(paths.Database, paths.Log);
  items.push_back(
      {"database (" + paths.Database.Variable + ")", Where(paths.Database.Path),
       data_problem.empty() ? DataFileAccessProblem(user, paths.Database.Path) : data_problem,
       std::string()});
  items.push_back(
      {"log (" + paths.Log.Variable + ")", Where(paths.Log.Path),
       data_problem.empty() ? DataFileAccessProblem(user, paths.Log.Path) : data_problem,
       std::string()});
  items.push_back({"outbound", Where("\\MAILOUT"), FolderAccessProblem(user, "\\mailout", true),
                   std::string()});
  items.push_back(ComSpecItem());
  items.push_back({"user", UserLabel(user), std::string(),
                   "user " + std::to_string(user.User) + ", group " + std::to_string(user.Group)});
  const std::string busy = GetEnvironment("HPWBUSYDIR");
  if (!busy.empty()) {
    // The value goes to Stat as it stands, so it is a host path, not a DOS path. The wanted bits
    // 07 are read, write and enter together (4 + 2 + 1).
    HostFileInfo info;
    const bool there = ActiveFileOps().Stat(busy.c_str(), &info) == kDosOk && info.IsDirectory;
    items.push_back({"busy flags (HPWBUSYDIR)", busy,
                     there ? AccessProblem(user, info, 07, "make flags in it") : "path not found",
                     std::string()});
  }
  items.push_back(LockItem());
  return items;
}

std::string SetUpItemLine(const SetUpItem& item) {
  std::string line = item.Name + "  " + item.Where + ": ";
  if (!item.Problem.empty()) return line + "WRONG: " + item.Problem;
  return line + "ok" + (item.Note.empty() ? std::string() : ", " + item.Note);
}

void ShowSetUp(const StartPaths& paths) {
  bool good = true;
  for (const SetUpItem& item : ResolveSetUp(paths)) {
    std::printf("%s\n", SetUpItemLine(item).c_str());
    good = good && item.Problem.empty();
  }
  // The lines may still be in the stream's buffer, so they are written out before the process
  // ends.
  std::fflush(stdout);
  DosExit(good ? 0 : kSetUpErrorStatus);
}

}  // namespace hpw
