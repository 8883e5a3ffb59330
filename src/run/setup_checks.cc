#include "run/setup_checks.h"

#include <cstdio>
#include <filesystem>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/failure_report.h"
#include "platform/file_ops.h"
#include "platform/folder_lock.h"
#include "platform/process.h"
#include "platform/program_info.h"
#include "platform/run_identity.h"
#include "run/setup_failure.h"
#include "run/start_paths.h"

namespace hpw {

namespace {

constexpr size_t kComSpecBytes = 80;

const char* const kSetComSpec =
    "set COMSPEC to the absolute host path of hpwcmd, such as /usr/libexec/hopward/hpwcmd, "
    "or unset it to use the hpwcmd installed with hopward";

std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

InterpreterChoice Unusable(std::string path, int error, std::string what, std::string advice) {
  return {std::move(path), error, std::move(what), std::move(advice)};
}

// The checks every interpreter path passes, whoever chose it.
InterpreterChoice Checked(std::string path, std::string_view origin) {
  if (path.empty() || path[0] != '/') {
    return Unusable(path, kDosFileNotFound, std::string(origin) + " is not an absolute host path",
                    kSetComSpec);
  }
  if (path.size() > kComSpecBytes) {
    return Unusable(path, kDosPathNotFound,
                    std::string(origin) + " is " + std::to_string(path.size()) +
                        " bytes long, more than the 80 bytes COMSPEC holds",
                    "make a short link to hpwcmd (ln -s " + path +
                        " /usr/local/lib/hpwcmd) and set COMSPEC to it");
  }
  if (!IsHostProgram(path)) {
    return Unusable(path, kDosFileNotFound, std::string(origin) + " names no program", kSetComSpec);
  }
  return {std::move(path), kDosOk, std::string(), std::string()};
}

// The permission bits that apply to the user: the owner's, the group's or
// the others'; root may do all.
uint32_t BitsFor(const HostUser& user, const HostFileInfo& entry) {
  if (user.User == 0) return 07;
  if (user.User == entry.Owner) return (entry.Mode >> 6) & 07;
  for (uint32_t group : user.Groups) {
    if (group == entry.Group) return (entry.Mode >> 3) & 07;
  }
  return entry.Mode & 07;
}

std::string ModeDigits(uint32_t mode) {
  return std::to_string((mode >> 6) & 7) + std::to_string((mode >> 3) & 7) +
         std::to_string(mode & 7);
}

std::string FolderOfDosPath(const std::string& dos_path) {
  std::string folder, name;
  SplitDosPath(dos_path, &folder, &name);
  return folder.empty() ? std::string(".") : folder;
}

// A refusal for want of access keeps the run-time error number the host's
// answer has (5, access denied); any other set-up fault is the set-up
// status.
int StatusFor(const std::string& why) {
  return why.find("access denied") != std::string::npos ? kDosAccessDenied : kSetUpErrorStatus;
}

// A file of our own, made and removed again at once: the one sure way to
// know that the run will be able to make the database or the log there.
constexpr char kProbeName[] = "HPWPROBE.$$$";

int ProbeFolder(const std::string& host_folder) {
  const std::string probe = host_folder + "/" + kProbeName;
  int handle = -1;
  const int made = ActiveFileOps().CreateNew(probe.c_str(), true, &handle);
  if (made != kDosOk) return made;
  ActiveFileOps().Close(handle);
  return ActiveFileOps().Unlink(probe.c_str());
}

// The run comes back to its start folder through SavedDir, which holds
// 80 bytes; from a deeper folder it could never return, and every run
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

// HPWDAT, HPWLOG or GTPATH giving paths that cannot be used end the process
// with status 3 and the words on standard error.
void RefuseUnusableDataPaths(const StartPaths& paths) {
  const std::string problem = DataPathProblem(paths.Database, paths.Log);
  if (problem.empty()) return;
  std::fprintf(stderr, "hopward: %s\n", problem.c_str());
  DosExit(3);
}

}  // namespace

void RefuseUnusableStart(const StartPaths& paths) {
  RefuseStartDirectoryTooLong();
  RefuseSecondRun();
  RefuseUnusableDataPaths(paths);
}

std::string AccessProblem(const HostUser& user, const HostFileInfo& info, uint32_t wanted,
                          const char* doing) {
  if ((BitsFor(user, info) & wanted) == wanted) return std::string();
  return "access denied: " + UserLabel(user) + ", whom the run acts as, may not " + doing +
         " (owner " + UserLabel(HostUserOf(info.Owner, info.Group)) + ", mode " +
         ModeDigits(info.Mode) + ")";
}

std::string FolderAccessProblem(const HostUser& user, const std::string& dos_path, bool write) {
  const ResolvedPath resolved = ResolveDosPath(dos_path);
  HostFileInfo info;
  if (resolved.Error != kDosOk || !resolved.Exists ||
      ActiveFileOps().Stat(resolved.HostPath.c_str(), &info) != kDosOk) {
    return "path not found";
  }
  if (!info.IsDirectory) return "not a folder";
  return AccessProblem(user, info, write ? 07 : 05,
                       write ? "enter, read and write it" : "enter and read it");
}

std::string DataFileAccessProblem(const HostUser& user, const std::string& dos_path) {
  const ResolvedPath resolved = ResolveDosPath(dos_path);
  if (resolved.Error != kDosOk) return "its folder: path not found";
  HostFileInfo info;
  if (!resolved.Exists) {
    const std::string problem = FolderAccessProblem(user, FolderOfDosPath(dos_path), true);
    return problem.empty() ? std::string() : "it would be made in a folder: " + problem;
  }
  if (ActiveFileOps().Stat(resolved.HostPath.c_str(), &info) != kDosOk)
    return "cannot be looked at";
  if (!info.IsRegular) return "not a file";
  return AccessProblem(user, info, 06, "read and write it");
}

void CheckOutboundFolder(const HostUser& user) {
  const std::string dos = FullDosPath("\\MAILOUT");
  const ResolvedPath outbound = ResolveDosPath("\\mailout");
  HostFileInfo info;
  if (outbound.Error != kDosOk || !outbound.Exists) {
    NoteFailure({"cannot change to the folder", FullDosPath("\\mailout"), outbound.HostPath,
                 kDosPathNotFound, std::string()});
    RuntimeError(kDosPathNotFound, OutboundAdvice());
  }
  std::string why;
  const int looked = ActiveFileOps().Stat(outbound.HostPath.c_str(), &info);
  if (looked != kDosOk) {
    why = "it cannot be looked at: " + DosErrorWords(looked);
  } else if (!info.IsDirectory) {
    why = "it is not a folder";
  } else {
    why = AccessProblem(user, info, 07, "enter, read and write it");
  }
  if (why.empty()) return;
  const std::string label = UserLabel(user);
  RefuseSetUp({"cannot work in the outbound folder", dos, outbound.HostPath, why,
               "let " + label + " enter, read and write it (chown " + label + " " +
                   outbound.HostPath + "), or run hopward as its owner"},
              StatusFor(why));
}

void CheckDataFile(const HostUser& run_user, const FullDataPath& path, const char* what) {
  const ResolvedPath file = ResolveDosPath(path.Path);
  const std::string dos = FullDosPath(path.Path);
  const std::string user = UserLabel(run_user);
  if (file.Error != kDosOk) {
    NoteFailure({std::string("cannot make the ") + what + " in the folder of", dos, file.HostPath,
                 file.Error, std::string()});
    const std::string advice =
        "set " + path.Variable + " to the DOS path of a folder that exists (such as C:\\DATA)";
    // A host path read as a DOS path names a folder below the current one.
    RuntimeError(file.Error, path.Path.rfind('/', 0) == 0
                                 ? path.Variable + " takes a DOS path, not a host path: " + advice
                                 : advice);
  }
  HostFileInfo info;
  std::string why;
  std::string advice;
  if (file.Exists) {
    int handle = -1;
    int opened = kDosOk;
    if (ActiveFileOps().Stat(file.HostPath.c_str(), &info) != kDosOk || !info.IsRegular) {
      why = "it is not a file";
    } else if (!(why = AccessProblem(run_user, info, 06, "read and write it")).empty()) {
    } else if ((opened = ActiveFileOps().Open(file.HostPath.c_str(), kOpenAppend, &handle)) !=
               kDosOk) {
      why = DosErrorWords(opened);
    } else {
      ActiveFileOps().Close(handle);
    }
    advice = "give it to " + user + " (chown " + user + " " + file.HostPath +
             ") or let that user write it";
  } else {
    const ResolvedPath folder = ResolveDosPath(FolderOfDosPath(path.Path));
    const int probed = ProbeFolder(folder.HostPath);
    if (probed != kDosOk) {
      std::string reason = DosErrorWords(probed);
      if (ActiveFileOps().Stat(folder.HostPath.c_str(), &info) == kDosOk) {
        const std::string access = AccessProblem(run_user, info, 03, "write it");
        if (!access.empty()) reason = access;
      }
      why = "a file cannot be made in its folder " + folder.HostPath + ": " + reason;
    }
    advice = "let " + user + " write the folder, or set " + path.Variable +
             " to the DOS path of a folder that user may write";
  }
  if (why.empty()) return;
  RefuseSetUp({std::string("cannot use the ") + what, dos, file.HostPath, why, advice},
              StatusFor(why));
}

std::vector<std::string> DefaultInterpreterPlaces(std::string_view own_program,
                                                  std::string_view helper_folder) {
  const std::string own_folder = FolderOf(own_program);
  if (own_folder.empty()) return {};
  const std::filesystem::path installed =
      (std::filesystem::path(own_folder) / std::string(helper_folder) / "hpwcmd")
          .lexically_normal();
  return {installed.string(), own_folder + "/hpwcmd"};
}

InterpreterChoice ChooseInterpreter(std::string_view comspec, std::string_view own_program) {
  if (!comspec.empty()) return Checked(std::string(comspec), "COMSPEC");
  const std::vector<std::string> places =
      DefaultInterpreterPlaces(own_program, HelperFolderFromBin());
  std::string looked;
  for (const std::string& place : places) {
    if (IsHostProgram(place)) return Checked(place, "the hpwcmd found beside hopward");
    looked += (looked.empty() ? "" : " or ") + place;
  }
  return Unusable(std::string(), kDosFileNotFound,
                  "no COMSPEC is set and no hpwcmd is installed beside hopward" +
                      (looked.empty() ? std::string() : " (looked for " + looked + ")"),
                  kSetComSpec);
}

BoundedString<80> CheckedComSpec() {
  // The running program's own path is asked of the host only when no
  // COMSPEC names the interpreter: only then is it looked for beside it.
  const std::string comspec = GetEnvironment("COMSPEC");
  const InterpreterChoice choice =
      ChooseInterpreter(comspec, comspec.empty() ? RunningProgramPath() : std::string());
  if (choice.Error != kDosOk) {
    NoteFailure({"cannot use the command interpreter", "", choice.Path, choice.Error, choice.What});
    RuntimeError(choice.Error, choice.Advice);
  }
  return BoundedString<80>(choice.Path);
}

void CheckHomeDir(std::string_view gtpath, const BoundedString<80>& home_dir) {
  std::string folder = home_dir.Str();
  if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':')
    folder.pop_back();
  if (IsDosFolder(folder)) return;
  const std::string host = ResolveDosPath(folder).HostPath;
  std::string advice =
      "set GTPATH to the DOS path of the mail system's home folder, the one that holds "
      "SCHEDULE.BBS "
      "(such as C:\\GT, with DOSDRIVE_C naming the host folder of drive C:)";
  if (!gtpath.empty() && gtpath[0] == '/') {
    advice = "GTPATH takes a DOS path, not a host path: " + advice;
  }
  NoteFailure({"cannot find the home folder that GTPATH names,", FullDosPath(folder), host,
               kDosPathNotFound, std::string()});
  RuntimeError(kDosPathNotFound, advice);
}

std::string ScheduleAdvice(std::string_view home_dir) {
  if (home_dir == "\\") {
    return "GTPATH is not set, so SCHEDULE.BBS is looked for in the root of the current drive; "
           "set GTPATH to the DOS path of the mail system's home folder that holds it (such as "
           "C:\\GT)";
  }
  return "SCHEDULE.BBS, with the own NET= and NODE= lines, must lie in the folder GTPATH names (" +
         std::string(home_dir) + "); set GTPATH to the mail system's home folder";
}

std::string OutboundAdvice() {
  return "the outbound folder is \\MAILOUT in the root of the current drive; start hopward in a "
         "folder of "
         "the BBS drive, with DOSDRIVE_C set to the host folder that holds MAILOUT";
}

}  // namespace hpw
