#include "host_file.h"

#include <fcntl.h>
#include <sys/random.h>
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
  // rename stays on one file system and is atomic. Its name is a DOS name,
  // so that what a killed archiver leaves in a work folder is erased with
  // the folder instead of keeping it from being removed.
  static const char kNameBytes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string folder = HostFolderOf(host_target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[5];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    std::string name = "HPW";
    for (unsigned char byte : random) name.push_back(kNameBytes[byte % 36]);
    *temp_path = folder + "/" + name + ".$$$";
    int fd = open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  *why = "cannot create a temporary file in " + folder + ": " + ErrnoText(errno);
  return -1;
}

}  // namespace hpw::tool
