#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/outbound_guard.h"

extern char** environ;

namespace hpw {

void RunProgram(const std::string& host_program, const std::string& tail) {
  RunProgramFor(host_program, tail);
}

ProgramOutcome RunProgramFor(const std::string& host_program, const std::string& tail) {
  ProgramOutcome outcome;
  if (host_program.empty()) return outcome;
  // What the screen holds of a line comes before what the program writes.
  // A failure shows again at the next line's end, which stops the run.
  ConsoleFlush();
  std::string program = host_program;
  std::string argument = tail;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The interpreter and the archivers get the default signal handling, not
  // the screen's ignored SIGPIPE.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A process group of their own: Ctrl-C on the terminal reaches hopward
  // alone, which lets the command under way end and then stops the run
  // cleanly (platform/stop_request.h), rather than every archiver dying in
  // the middle of a bundle.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t child = 0;
  int started = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return outcome;
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  ForgetHeldFolders();  // the program may have changed them
  if (waited != child) return outcome;
  outcome.Started = true;
  outcome.Exited = WIFEXITED(status);
  if (outcome.Exited) outcome.Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.Signal = WTERMSIG(status);
  return outcome;
}

// The host names the running program's file through this link.
std::string RunningProgramPath() {
  std::string path;
  if (ActiveFileOps().RealPath("/proc/self/exe", &path) != kDosOk) return std::string();
  return path;
}

bool IsHostProgram(const std::string& host_path) {
  const FileOps& ops = ActiveFileOps();
  HostFileInfo info;
  return ops.Stat(host_path.c_str(), &info) == kDosOk && info.IsRegular &&
         ops.CanExecute(host_path.c_str()) == kDosOk;
}

int OwnProcessId() { return static_cast<int>(getpid()); }

bool ProcessExists(int pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void DosExit(int status) {
  ConsoleClose();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace hpw
