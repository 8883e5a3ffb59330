// Preloaded (LD_PRELOAD) by run-bench.sh into hopward and every command it
// starts, to measure what the archivers' flush to disk costs. fsync and
// fdatasync then either
//   - run, and each call appends "SECONDS" to the file named by
//     HPW_FSYNC_LOG (when set), or
//   - return at once, as if the data were on disk, when HPW_FSYNC_SKIP is set.
// Only for measuring; never for real runs.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using SyncCall = int (*)(int);

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int Probe(const char* name, int fd) {
  if (std::getenv("HPW_FSYNC_SKIP") != nullptr) return 0;
  SyncCall real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
  if (real == nullptr) return -1;
  double start = Now();
  int result = real(fd);
  double seconds = Now() - start;
  const char* log = std::getenv("HPW_FSYNC_LOG");
  if (log != nullptr) {
    char line[64];
    int length = std::snprintf(line, sizeof line, "%.6f\n", seconds);
    int out = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (out >= 0) {
      if (write(out, line, static_cast<size_t>(length)) < 0) result = -1;
      close(out);
    }
  }
  return result;
}

}  // namespace

extern "C" int fsync(int fd) { return Probe("fsync", fd); }
extern "C" int fdatasync(int fd) { return Probe("fdatasync", fd); }
