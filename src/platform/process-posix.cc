#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

extern char** environ;

namespace hpw {

void RunProgram(const std::string& host_program, const std::string& tail) {
  if (host_program.empty()) return;
  std::string program = host_program;
  std::string argument = tail;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void DosExit(int status) {
  ConsoleClose();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace hpw
