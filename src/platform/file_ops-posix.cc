#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace hpw {

namespace {

// DOS refuses to write to or erase a read-only file. Root on the host may
// write anywhere, so the permission bits are read, not tried.
bool IsReadOnlyFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

bool IsDirectoryPath(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int PosixOpen(const char* path, OpenIntent intent, int* handle) {
  if (IsDirectoryPath(path)) return kDosAccessDenied;
  int flags = O_CLOEXEC;
  switch (intent) {
    case kOpenRead: flags |= O_RDONLY; break;
    case kOpenCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case kOpenAppend: flags |= O_WRONLY | O_APPEND; break;
  }
  if (intent != kOpenRead && IsReadOnlyFile(path)) return kDosAccessDenied;
  int fd = open(path, flags, 0666);
  if (fd < 0) return DosErrorFromErrno(errno);
  *handle = fd;
  return kDosOk;
}

int PosixRead(int handle, void* buffer, size_t size, size_t* got) {
  ssize_t n;
  do {
    n = read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return kDosReadPastEnd;
  *got = static_cast<size_t>(n);
  return kDosOk;
}

int PosixWrite(int handle, const void* buffer, size_t size) {
  const char* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = write(handle, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kDosWriteError;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return kDosOk;
}

int PosixClose(int handle) {
  return close(handle) == 0 ? kDosOk : kDosWriteError;
}

int PosixErase(const char* path) {
  struct stat info;
  if (lstat(path, &info) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode) || IsReadOnlyFile(path)) return kDosAccessDenied;
  return unlink(path) == 0 ? kDosOk : DosErrorFromErrno(errno);
}

int PosixRename(const char* from, const char* to) {
  struct stat info;
  if (lstat(from, &info) != 0) return DosErrorFromErrno(errno);
  // DOS never renames over an existing entry.
  if (lstat(to, &info) == 0) return kDosAccessDenied;
  return rename(from, to) == 0 ? kDosOk : DosErrorFromErrno(errno);
}

int PosixMakeDir(const char* path) {
  if (mkdir(path, 0777) == 0) return kDosOk;
  return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
}

int PosixRemoveDir(const char* path) {
  if (rmdir(path) == 0) return kDosOk;
  return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
}

int PosixChangeDir(const char* path) {
  if (chdir(path) == 0) return kDosOk;
  return kDosPathNotFound;
}

const FileOps kPosixFileOps = {PosixOpen,  PosixRead,     PosixWrite,     PosixClose,    PosixErase,
                               PosixRename, PosixMakeDir, PosixRemoveDir, PosixChangeDir};

}  // namespace

const FileOps& PosixFileOps() { return kPosixFileOps; }

}  // namespace hpw
