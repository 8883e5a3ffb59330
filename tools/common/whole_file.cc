// Reading a host file whole, and replacing one in a single step.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive_tool.h"
#include "host_file.h"

namespace hpw::tool {
namespace {

// An archive being replaced keeps its permissions; a new one gets the usual.
mode_t ModeFor(const std::string& host_target) {
  struct stat info;
  if (stat(host_target.c_str(), &info) == 0) return info.st_mode & 07777;
  return NewFileMode();
}

// The new archive is written under one fixed DOS name in the archive's
// folder, HPWPACK.$$$, so that what an archiver killed mid-write leaves
// behind goes away: in a work folder it is erased with the folder, and
// beside a bundle in the outbound folder the next re-pack there clears it.
// The writer holds a lock on the file from its creation until it has taken
// the archive's place; a file of that name that nobody holds locked is left
// from a killed run.
std::string TempNameFor(const std::string& host_target) { return HostFolderOf(host_target) + "/HPWPACK.$$$"; }

// Removes what a killed run left under the temporary name; false (with
// *why) when another archiver is writing there right now, or the name
// cannot be cleared.
bool ClearStaleTemp(const std::string& temp, std::string* why) {
  int stale = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (stale < 0 && errno == ENOENT) return true;
  if (stale >= 0 && flock(stale, LOCK_EX | LOCK_NB) != 0) {
    close(stale);
    *why = "another archiver is writing " + temp;
    return false;
  }
  // Removed while locked, so no other archiver can start on it meanwhile. A
  // symbolic link planted under the name (not opened) is removed itself.
  bool removed = unlink(temp.c_str()) == 0 || errno == ENOENT;
  if (!removed) *why = "cannot remove the stale " + temp + ": " + ErrnoText(errno);
  if (stale >= 0) close(stale);
  return removed;
}

int CreateTempFor(const std::string& host_target, std::string* temp, std::string* why) {
  *temp = TempNameFor(host_target);
  if (!ClearStaleTemp(*temp, why)) return -1;
  // Exclusive and not through a link: a planted symbolic link is not
  // followed.
  int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = "cannot create " + *temp + ": " + ErrnoText(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *why = "cannot lock " + *temp + ": " + ErrnoText(errno);
    close(fd);
    unlink(temp->c_str());
    return -1;
  }
  return fd;
}

// True when path still names the file open as fd.
bool StillNames(const std::string& path, int fd) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && lstat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

}  // namespace

bool ReadWholeFile(const std::string& host_path, std::string* bytes, std::string* why) {
  int fd = open(host_path.c_str(), O_RDONLY);
  if (fd < 0) {
    *why = "cannot open " + host_path + ": " + ErrnoText(errno);
    return false;
  }
  bytes->clear();
  struct stat info;
  if (fstat(fd, &info) == 0 && info.st_size > 0) bytes->reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = "cannot read " + host_path + ": " + ErrnoText(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return ok;
}

bool ReplaceFileAtomically(const std::string& host_target, std::string_view bytes,
                           std::string* why) {
  std::string temp;
  int fd = CreateTempFor(host_target, &temp, why);
  if (fd < 0) return false;
  // The new archive is on disk before it takes the old one's place: the
  // files moved into it are deleted next, and a crash must not leave an
  // empty archive in their stead.
  bool ok = WriteAll(fd, bytes) && fchmod(fd, ModeFor(host_target)) == 0 && fsync(fd) == 0;
  if (!ok) *why = "cannot write " + temp + ": " + ErrnoText(errno);
  const bool ours = StillNames(temp, fd);
  if (ok && !ours) {
    *why = temp + " was taken away while it was written";
    ok = false;
  }
  if (ok && rename(temp.c_str(), host_target.c_str()) != 0) {
    *why = "cannot rename " + temp + " to " + host_target + ": " + ErrnoText(errno);
    ok = false;
  }
  if (!ok && ours) unlink(temp.c_str());
  close(fd);  // only now: the lock is held until the rename is done
  // The folder is not synced: should the rename be lost in a crash, the old
  // archive is back whole, and with it every message it held.
  return ok;
}

}  // namespace hpw::tool
