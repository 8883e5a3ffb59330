/*
 * Maps host errno values to DOS numbers and ends the run on an error: the failure report comes
 * first, then one line for standard output and the log, then the registered clean-up, and last the
 * exit.
 */
#include "platform/dos_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/failure_report.h"
#include "platform/process.h"
#include "platform/runtime_error_log.h"

namespace hpw {

int DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case 0: return kDosOk;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case ENOSPC:
    case EIO:
    case EFBIG:
    case EDQUOT: return kDosWriteError;
    case ENOMEM: return kDosHeapExhausted;
    // Any errno not listed above also lands here, so an unknown failure never passes as success.
    default: return kDosAccessDenied;  // EACCES, EPERM, EISDIR, EEXIST, ENOTEMPTY, EROFS, EBUSY
  }
}

namespace {

// "walk/walk_folder.cc" from a full source path: enough for a maintainer
// to find the place, without the build machine's folders.
const char* ShortSourceName(const char* path) {
  // The last match wins, so a checkout below another "/src/" is still cut right;
  // "/a/src/b/src/walk/x.cc" gives "walk/x.cc", while "tools/" stays in the name.
  const char* best = path;
  for (const char* p = path; *p; ++p) {
    if (std::strncmp(p, "/src/", 5) == 0 || std::strncmp(p, "/tools/", 7) == 0) {
      best = p + 1;
    }
  }
  if (std::strncmp(best, "src/", 4) == 0) best += 4;
  return best;
}

}  // namespace

void RuntimeError(int error, CodePlace where) { RuntimeError(error, std::string_view(), where); }

void RuntimeError(int error, std::string_view advice, CodePlace where) {
  WriteFailureReport(error, advice);
  char line[160];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s:%u.", error,
                ShortSourceName(where.file_name()), static_cast<unsigned>(where.line()));
  std::printf("%s\n", line);
  std::fflush(stdout);
  WriteRuntimeErrorToLog(line);
  RunRuntimeErrorCleanUp();
  DosExit(error);
}

}  // namespace hpw
