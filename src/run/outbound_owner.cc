/*
 * Settles which user the process acts as, judged by who owns the outbound folder and who may write
 * it. ActAsOutboundOwner looks the folder up and lets ChooseRunIdentity pick among going on
 * unchanged, ending with status 77, and becoming the owner. Only after a change of user are the
 * database and log paths judged, for that new user. The judging uses file information alone and
 * opens or creates nothing. RunMain calls this before its other start-up steps and hands the
 * resulting user on to them.
 */
#include "run/outbound_owner.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/process.h"

namespace hpw {

namespace {

// The exit status of the mail systems for "permission denied".
constexpr int kStatusNoPermission = 77;

// Takes the drive from the first two characters of the current directory, so with C: current the
// messages name C:\MAILOUT.
std::string OutboundDosName() { return CurrentDosDirectory().substr(0, 2) + "\\MAILOUT"; }

void RefuseOpenFolder(const std::string& host_path) {
  std::fprintf(stderr,
               "hopward: %s (%s) belongs to root and other users may write it, so a run as root "
               "would act on what they put there; take their write permission away (chmod go-w "
               "%s), set the sticky bit (chmod +t %s), or give the folder to the mail system's "
               "user\n",
               OutboundDosName().c_str(), host_path.c_str(), host_path.c_str(), host_path.c_str());
  DosExit(kStatusNoPermission);
}

HostUser TakeOwnersIdentity(const HostFileInfo& outbound) {
  HostUser owner = HostUserOf(outbound.Owner, outbound.Group);
  const char* step = "";
  // A nonzero error ends the process here, so a failed change of user never leads on into the run;
  // step then names the call that failed.
  if (int error = BecomeUser(owner, &step)) {
    std::fprintf(stderr, "hopward: cannot act as %s, the owner of %s: %s failed: %s\n",
                 UserLabel(owner).c_str(), OutboundDosName().c_str(), step, std::strerror(error));
    DosExit(kStatusNoPermission);
  }
  std::fprintf(stderr,
               "hopward: started as root; acting as %s (user %u, group %u), the owner of %s\n",
               UserLabel(owner).c_str(), owner.User, owner.Group, OutboundDosName().c_str());
  return owner;
}

// The database is judged before the log and the first problem ends the process, so when both are
// unwritable only the database is named.
void RefuseUnwritableDataFiles(const HostUser& user, const StartPaths& paths) {
  const FullDataPath& database = paths.Database;
  const FullDataPath& log = paths.Log;
  for (const DataFileProblem& problem :
       {DataFileProblemFor(user, database.Path, "database", database.Variable),
        DataFileProblemFor(user, log.Path, "log", log.Variable)}) {
    if (problem.Text.empty()) continue;
    std::fprintf(stderr, "hopward: %s\n", problem.Text.c_str());
    DosExit(kDosAccessDenied);
  }
}

std::string FolderPart(const std::string& dos_path) {
  std::string folder, name;
  SplitDosPath(dos_path, &folder, &name);
  // A bare file name has no folder part; "." makes the lookup judge the current folder instead of
  // an empty path.
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace

DataFileProblem DataFileProblemFor(const HostUser& user, const std::string& dos_path,
                                   const char* what, const std::string& variable) {
  const ResolvedPath file = ResolveDosPath(dos_path);
  HostFileInfo info;
  const std::string who = UserLabel(user);
  const std::string named = FullDosPath(dos_path);
  if (file.Error == kDosOk && file.Exists) {
    // A file that exists is judged by its own permissions alone: a read-only log is a problem even
    // in a folder the user may write. When its information cannot be had, no problem is given
    // here.
    if (ActiveFileOps().Stat(file.HostPath.c_str(), &info) != kDosOk || MayWrite(user, info)) {
      return {};
    }
    return {"the " + std::string(what) + " " + named + " (" + file.HostPath +
            ") cannot be written by " + who + ", whom this run acts as: give it to " + who +
            " (chown " + who + " " + file.HostPath + ") or let that user write it"};
  }
  // Reached when the file is absent or its path did not resolve, so what counts now is whether the
  // user may create it in the folder.
  const ResolvedPath folder = ResolveDosPath(FolderPart(dos_path));
  // A folder that is not there is for the later checks to report.
  if (folder.Error != kDosOk || !folder.Exists ||
      ActiveFileOps().Stat(folder.HostPath.c_str(), &info) != kDosOk || MayWrite(user, info)) {
    return {};
  }
  return {"the " + std::string(what) + " " + named + " cannot be made in " + folder.HostPath +
          ", which " + who + ", whom this run acts as, cannot write: give the folder to " + who +
          " or set " + variable + " to a folder that user may write"};
}

HostUser ActAsOutboundOwner(const StartPaths& paths) {
  HostUser started_as = CurrentUser();
  const ResolvedPath outbound = ResolveDosPath("\\mailout");
  HostFileInfo info;
  // A missing outbound folder is reported where the run changes into it.
  if (outbound.Error != kDosOk || !outbound.Exists ||
      ActiveFileOps().Stat(outbound.HostPath.c_str(), &info) != kDosOk || !info.IsDirectory) {
    return started_as;
  }
  // RefuseOpenFolder ends the process, so only kKeep reaches the return below the switch, with the
  // user read before any change.
  switch (ChooseRunIdentity(started_as.User, info)) {
    case IdentityChoice::kKeep: break;
    case IdentityChoice::kRefuseOpenFolder: RefuseOpenFolder(outbound.HostPath); break;
    case IdentityChoice::kTakeOwner: {
      // The user, group and groups the process has taken are the owner's.
      HostUser owner = TakeOwnersIdentity(info);
      // Comes after the change of user, so the path lookups and Stat calls already run with the
      // owner's rights rather than root's.
      RefuseUnwritableDataFiles(owner, paths);
      return owner;
    }
  }
  return started_as;
}

}  // namespace hpw
