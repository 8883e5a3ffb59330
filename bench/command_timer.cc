// A stand-in for the command interpreter that times every command the run
// starts: used as COMSPEC, it runs the real interpreter with the same tail,
// waits for it, and appends one line to a log:
//
//   SECONDS PARENT_PEAK_KB TAIL
//
// PARENT_PEAK_KB is the peak resident size of the caller (hopward) so far,
// which a timer of the whole process tree cannot tell apart from the
// archivers' peaks. Built and used by run-bench.sh; not part of the program.
//
//   HPW_TIMER_REAL  the interpreter to run (hpwcmd)
//   HPW_TIMER_LOG   the log to append to
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The VmHWM line of /proc/PID/status, in kB; 0 when it cannot be read.
long PeakKilobytes(pid_t pid) {
  std::string name = "/proc/" + std::to_string(pid) + "/status";
  FILE* status = std::fopen(name.c_str(), "r");
  if (status == nullptr) return 0;
  char line[256];
  long peak = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return peak;
}

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  const char* real = std::getenv("HPW_TIMER_REAL");
  const char* log = std::getenv("HPW_TIMER_LOG");
  if (real == nullptr || log == nullptr || argc < 2) {
    std::fprintf(stderr, "command_timer: needs HPW_TIMER_REAL, HPW_TIMER_LOG and a command tail\n");
    return 126;
  }
  long parent_peak = PeakKilobytes(getppid());
  double start = Now();
  pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    char* child_argv[] = {const_cast<char*>(real), argv[1], nullptr};
    execv(real, child_argv);
    _exit(127);
  }
  int status = WaitFor(child);
  double seconds = Now() - start;
  char line[512];
  int length = std::snprintf(line, sizeof line, "%.6f %ld %s\n", seconds, parent_peak, argv[1]);
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd >= 0) {
    // One write per line, so that the log stays whole whatever the length.
    if (write(fd, line,
              static_cast<size_t>(length < 0 ? 0 : std::min<int>(length, sizeof line - 1))) < 0)
      status = 126;
    close(fd);
  }
  return status;
}
