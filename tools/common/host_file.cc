#include "common/host_file.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace hpw::tool {

std::string ErrnoText(int error) { return std::strerror(error); }

bool WriteAll(int handle, std::string_view bytes) {
  errno = 0;
  if (ActiveFileOps().Write(handle, bytes.data(), bytes.size()) == kDosOk) return true;
  if (errno == 0) errno = ENOSPC;  // the host took no byte and said nothing
  return false;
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

std::string RandomTempNameBeside(const std::string& host_target) {
  // The temporary file must live in the target's folder so that the final
  // rename stays on one file system and is atomic. Its name is a DOS name,
  // so that what a killed archiver leaves in a work folder is erased with
  // the folder instead of keeping it from being removed.
  static const char kNameBytes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[5];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return "";
  std::string name = HostFolderOf(host_target) + "/HPW";
  for (unsigned char byte : random) name.push_back(kNameBytes[byte % 36]);
  return name + ".$$$";
}

int MakeTempBeside(const std::string& host_target, std::string* temp_path, std::string* why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = RandomTempNameBeside(host_target);
    if (temp_path->empty()) break;
    int handle = -1;
    int error = ActiveFileOps().CreateNew(temp_path->c_str(), true, &handle);
    if (error == kDosOk) return handle;
    if (error != kDosFileExists) break;
  }
  *why = "cannot create a temporary file in " + HostFolderOf(host_target) + ": " + ErrnoText(errno);
  return -1;
}

int OpenForReading(const std::string& host_path, std::string* why) {
  int handle = -1;
  if (ActiveFileOps().Open(host_path.c_str(), kOpenRead, &handle) != kDosOk) {
    *why = "cannot open " + host_path + ": " + ErrnoText(errno);
    return -1;
  }
  return handle;
}

bool ReadPiece(int handle, const std::string& host_path, char* buffer, size_t size, size_t* got,
               std::string* why) {
  if (ActiveFileOps().Read(handle, buffer, size, got) == kDosOk) return true;
  *why = "cannot read " + host_path + ": " + ErrnoText(errno);
  return false;
}

void CloseHandle(int handle) { ActiveFileOps().Close(handle); }

}  // namespace hpw::tool
