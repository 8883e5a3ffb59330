// Reading a host file whole.
#include "common/whole_file.h"

#include "common/host_file.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace hpw::tool {

bool ReadAllFrom(int fd, const std::string& name, std::string* bytes, std::string* why) {
  bytes->clear();
  HostFileInfo info;
  // The size only reserves room: a failed stat, or a file that grows or shrinks meanwhile, does no
  // harm, since the loop ends at an empty piece.
  if (ActiveFileOps().HandleStat(fd, &info) == kDosOk && info.Size > 0) bytes->reserve(info.Size);
  char buffer[65536];
  for (;;) {
    size_t got = 0;
    // On failure the pieces read so far stay in bytes, so go by the result.
    if (!ReadPiece(fd, name, buffer, sizeof buffer, &got, why)) return false;
    if (got == 0) return true;
    bytes->append(buffer, got);
  }
}

bool ReadWholeFile(const std::string& host_path, std::string* bytes, std::string* why) {
  int handle = OpenForReading(host_path, why);
  if (handle < 0) return false;
  const bool ok = ReadAllFrom(handle, host_path, bytes, why);
  CloseHandle(handle);
  return ok;
}

}  // namespace hpw::tool
