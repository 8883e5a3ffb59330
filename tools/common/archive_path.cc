// Where an archive named by a DOS path lives on the host.
#include "common/archive_path.h"

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace hpw::tool {

bool ResolveArchivePath(std::string_view dos_path, bool must_exist, std::string* host_path,
                        std::string* why) {
  ResolvedPath resolved = ResolveDosPath(dos_path);
  if (resolved.Error == kDosPathNotFound) {
    *why = "path not found";
    return false;
  }
  if (resolved.Error != kDosOk) {
    *why = "cannot resolve the name (DOS error " + std::to_string(resolved.Error) + ")";
    return false;
  }
  if (must_exist && !resolved.Exists) {
    *why = "file not found";
    return false;
  }
  *host_path = resolved.HostPath;
  return true;
}

}  // namespace hpw::tool
