#include "host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hpw::tool {

std::string ErrnoText(int error) { return std::strerror(error); }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);  // umask can only be read by setting it
  umask(mask);
  return 0666 & ~mask;
}

std::string HostFolderOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

int MakeTempBeside(const std::string& host_target, std::string* temp_path, std::string* why) {
  // The temporary file must live in the target's folder so that the final
  // rename stays on one file system and is atomic.
  std::string pattern = HostFolderOf(host_target) + "/.hpwXXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    *why = "cannot create a temporary file in " + HostFolderOf(host_target) + ": " + ErrnoText(errno);
    return -1;
  }
  *temp_path = pattern;
  return fd;
}

}  // namespace hpw::tool
