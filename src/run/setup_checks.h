// The set-up a run needs from its environment, checked where start-up reads
// it, so that a mistake stops the run before it touches anything and says
// in words what is wrong and what to do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/bounded_string.h"

namespace hpw {

struct StartPaths;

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
