/*
 * Resolves a DOS folder name to its host path and locks that folder through the file table,
 * answering a bad or missing name before any lock is tried.
 */
#include "platform/folder_lock.h"

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace hpw {

FolderLockResult LockDosFolder(std::string_view dos_name) {
  FolderLockResult result;
  ResolvedPath path = ResolveDosPath(dos_name);
  if (path.Error != kDosOk) {
    result.Error = path.Error;
  } else if (!path.Exists) {
    result.Error = kDosPathNotFound;
  } else {
    result.Error = ActiveFileOps().LockFolder(path.HostPath.c_str(), &result.Holder);
  }
  return result;
}

}  // namespace hpw
