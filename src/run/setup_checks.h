// The set-up a run needs from its environment, checked where start-up reads
// it, so that a mistake stops the run before it touches anything and says
// in words what is wrong and what to do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "platform/run_identity.h"
#include "text/bounded_string.h"

namespace hpw {

struct StartPaths;
struct FullDataPath;

// What the user may not do with the entry, judged by its owner, group and
// permission bits as the host judges them ("access denied: bbs, whom the
// run acts as, may not read it (owner root, mode 600)"); empty when the
// wanted bits (4 read, 2 write, 1 enter) are granted.
std::string AccessProblem(const HostUser& user, const HostFileInfo& info, uint32_t wanted,
                          const char* doing);

// The same for a folder the run must enter and read (and write), and for a
// data file it must read and write or make; empty when all is well.
std::string FolderAccessProblem(const HostUser& user, const std::string& dos_path, bool write);
std::string DataFileAccessProblem(const HostUser& user, const std::string& dos_path);

// \MAILOUT must be there (else run-time error 3, as the run always gave)
// and be a folder the run may enter, read and write (else the set-up
// status, with who may not and who owns it). user is whom the run acts as.
void CheckOutboundFolder(const HostUser& user);

// The database or the log: an existing file must be one the run may read
// and write (it is opened for appending, then closed, unchanged); a missing
// one must be makeable, which is tried by making and removing a file of our
// own in its folder. A missing folder is run-time error 3; anything else
// stops with the set-up status.
void CheckDataFile(const HostUser& user, const FullDataPath& path, const char* what);

// The refusals that come before the log is opened and the screen started,
// each ending the process with its status and words on standard error: a
// start folder too deep to come back to (3), \MAILOUT held by another run
// (75), database and log paths that cannot be used (3). The lock on
// \MAILOUT taken here is held until the process ends.
void RefuseUnusableStart(const StartPaths& paths);

// Where hpwcmd is looked for when COMSPEC is not set: installed beside
// hopward (bin/../libexec/hopward/hpwcmd), then in hopward's own folder, as
// in the build tree. Paths are made plain (no "..") so that they are short.
std::vector<std::string> DefaultInterpreterPlaces(std::string_view own_program,
                                                  std::string_view helper_folder);

struct InterpreterChoice {
  std::string Path;    // the host path the run starts its commands with
  int Error = 0;       // 0 when usable; otherwise the DOS error the run stops with
  std::string What;    // what is wrong, for the stop line
  std::string Advice;  // what to do about it
};

// COMSPEC when it is set and not empty, otherwise the first default place
// that holds a program; checked to be an absolute host path of a program
// that fits the 80 bytes ComSpec holds.
InterpreterChoice ChooseInterpreter(std::string_view comspec, std::string_view own_program);

// The interpreter of the run, or a stop with words when there is none.
BoundedString<80> CheckedComSpec();

// Stops the run with words when GTPATH is a host path or names no folder.
void CheckHomeDir(std::string_view gtpath, const BoundedString<80>& home_dir);

// Advice for a missing SCHEDULE.BBS (in HomeDir) and a missing \MAILOUT.
std::string ScheduleAdvice(std::string_view home_dir);
std::string OutboundAdvice();

}  // namespace hpw
