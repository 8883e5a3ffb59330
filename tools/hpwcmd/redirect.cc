#include "hpwcmd/redirect.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace hpw::cmd {
namespace {

// DOS has the NUL device in every folder.
bool NamesNulDevice(const std::string& dos_path) {
  std::string folder, name;
  SplitDosPath(dos_path, &folder, &name);
  return DosUpper(name) == "NUL";
}

bool HostTarget(const std::string& dos_path, std::string* host_path, std::string* why) {
  if (NamesNulDevice(dos_path)) {
    *host_path = "/dev/null";
    return true;
  }
  ResolvedPath resolved = ResolveDosPath(dos_path);
  if (resolved.Error != 0) {
    *why = "Path not found - " + dos_path;
    return false;
  }
  *host_path = resolved.HostPath;
  return true;
}

// ">" makes the file anew or empties it, ">>" adds to it or makes it.
int OpenTarget(const std::string& host_path, bool append, int* handle) {
  const FileOps& ops = ActiveFileOps();
  if (!append) return ops.Open(host_path.c_str(), kOpenCreate, handle);
  int error = ops.Open(host_path.c_str(), kOpenAppend, handle);
  if (error != kDosFileNotFound) return error;
  // Made only when still missing, so that one made meanwhile is added to.
  error = ops.CreateNew(host_path.c_str(), false, handle);
  return error == kDosFileExists ? ops.Open(host_path.c_str(), kOpenAppend, handle) : error;
}

}  // namespace

bool RedirectOutput(const Redirection& output, std::string* why) {
  if (!output.Present) return true;
  std::string host_path;
  if (!HostTarget(output.Target, &host_path, why)) return false;
  int fd = -1;
  if (OpenTarget(host_path, output.Append, &fd) != kDosOk) {
    *why = "cannot open " + output.Target + ": " + std::strerror(errno);
    return false;
  }
  // Standard output is a process's own stream, not a file the table knows.
  bool moved = fd == STDOUT_FILENO || dup2(fd, STDOUT_FILENO) == STDOUT_FILENO;
  if (!moved) *why = "cannot redirect to " + output.Target + ": " + std::strerror(errno);
  if (fd != STDOUT_FILENO) ActiveFileOps().Close(fd);
  return moved;
}

}  // namespace hpw::cmd
