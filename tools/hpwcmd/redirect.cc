#include "redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/dos_path.h"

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

}  // namespace

bool RedirectOutput(const Redirection& output, std::string* why) {
  if (!output.Present) return true;
  std::string host_path;
  if (!HostTarget(output.Target, &host_path, why)) return false;
  int flags = O_WRONLY | O_CREAT | (output.Append ? O_APPEND : O_TRUNC);
  int fd = open(host_path.c_str(), flags, 0666);
  if (fd < 0) {
    *why = "cannot open " + output.Target + ": " + std::strerror(errno);
    return false;
  }
  bool moved = fd == STDOUT_FILENO || dup2(fd, STDOUT_FILENO) == STDOUT_FILENO;
  if (!moved) *why = "cannot redirect to " + output.Target + ": " + std::strerror(errno);
  if (fd != STDOUT_FILENO) close(fd);
  return moved;
}

}  // namespace hpw::cmd
