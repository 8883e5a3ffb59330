// Reading a host file whole, and replacing one in a single step.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "archive_tool.h"
#include "bundle_swap.h"
#include "host_file.h"
#include "platform/file_identity.h"

namespace hpw::tool {
namespace {

// The new archive is written under one fixed DOS name in the archive's
// folder, HPWPACK.$$$, so that what an archiver killed mid-write leaves
// behind goes away: in a work folder it is erased with the folder, and
// beside a bundle in the outbound folder the next re-pack there clears it.
// The writer marks the file as ours and holds a lock on it from its
// creation until it has taken the archive's place; a marked file of that
// name that nobody holds locked is left from a killed run. Any other file
// of that name is not ours and is left alone: another name is used.
std::string TempNameFor(const std::string& host_target) {
  return HostFolderOf(host_target) + "/HPWPACK.$$$";
}

enum class StaleTemp { kNone, kCleared, kNotOurs };

StaleTemp ClearStaleTemp(const std::string& temp) {
  int stale = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (stale < 0) return errno == ENOENT ? StaleTemp::kNone : StaleTemp::kNotOurs;
  // Removed while locked, so no other archiver can start on it meanwhile.
  bool ours = flock(stale, LOCK_EX | LOCK_NB) == 0 && IsMarkedOurTemporary(stale);
  bool cleared = ours && unlink(temp.c_str()) == 0;
  close(stale);
  return cleared ? StaleTemp::kCleared : StaleTemp::kNotOurs;
}

int LockedTemp(int fd, const std::string& temp, std::string* why) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *why = "cannot lock " + temp + ": " + ErrnoText(errno);
    close(fd);
    unlink(temp.c_str());
    return -1;
  }
  MarkAsOurTemporary(fd);  // without a mark a stale one is only never cleared
  return fd;
}

int CreateTempFor(const std::string& host_target, std::string* temp, std::string* why) {
  *temp = TempNameFor(host_target);
  if (ClearStaleTemp(*temp) != StaleTemp::kNotOurs) {
    // Exclusive and not through a link: a planted symbolic link is not
    // followed.
    int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return LockedTemp(fd, *temp, why);
    if (errno != EEXIST) {
      *why = "cannot create " + *temp + ": " + ErrnoText(errno);
      return -1;
    }
  }
  int fd = MakeTempBeside(host_target, temp, why);
  return fd < 0 ? -1 : LockedTemp(fd, *temp, why);
}

// True when path still names the file open as fd.
bool StillNames(const std::string& path, int fd) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && lstat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// An archive being replaced keeps its owner, group and permissions where
// the process may set them (root may; a user's own files stay the user's);
// a new one gets the usual.
bool TakeOverAttributes(int fd, const std::string& host_target) {
  struct stat info;
  if (stat(host_target.c_str(), &info) != 0) return fchmod(fd, NewFileMode()) == 0;
  if (fchown(fd, info.st_uid, info.st_gid) != 0 && errno != EPERM) return false;
  return fchmod(fd, info.st_mode & 07777) == 0;
}

// Tells the walk which file now stands as the bundle, when it asked. It
// is written before the new file takes the bundle's place and removed
// again when that fails: a report of a file that is not in place makes
// the walk only handle the bundle once more, never take it as handled.
bool ReportNewBundle(int fd, std::string* report_path, std::string* why) {
  const char* path = std::getenv(kNewBundleVariable);
  if (path == nullptr) return true;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *why = "cannot read the new archive's identity: " + ErrnoText(errno);
    return false;
  }
  int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool ok = out >= 0 && WriteAll(out, IdentityText(IdentityOfStat(info)) + "\r\n");
  if (out >= 0 && close(out) != 0) ok = false;
  if (!ok) {
    *why = std::string("cannot write ") + path + ": " + ErrnoText(errno);
    unlink(path);
    return false;
  }
  *report_path = path;
  return true;
}

bool PutInPlace(const std::string& temp, const std::string& host_target, std::string* why) {
  const ExpectedBundle expected = ExpectedBundleFromEnvironment();
  if (!expected.Given) {
    if (rename(temp.c_str(), host_target.c_str()) == 0) return true;
    *why = "cannot rename " + temp + " to " + host_target + ": " + ErrnoText(errno);
    return false;
  }
  if (!expected.Identity) {
    *why = std::string("the bundle named by ") + kBundleIdentityVariable + " is no identity";
    return false;
  }
  return SwapInForExpected(temp, host_target, *expected.Identity, why);
}

}  // namespace

bool ReadAllFrom(int fd, const std::string& name, std::string* bytes, std::string* why) {
  bytes->clear();
  struct stat info;
  if (fstat(fd, &info) == 0 && info.st_size > 0) bytes->reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = "cannot read " + name + ": " + ErrnoText(errno);
      return false;
    }
    if (got == 0) return true;
    bytes->append(buffer, static_cast<size_t>(got));
  }
}

bool ReadWholeFile(const std::string& host_path, std::string* bytes, std::string* why) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot open " + host_path + ": " + ErrnoText(errno);
    return false;
  }
  bool ok = ReadAllFrom(fd, host_path, bytes, why);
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
  bool ok = WriteAll(fd, bytes) && TakeOverAttributes(fd, host_target) && fsync(fd) == 0;
  if (!ok) *why = "cannot write " + temp + ": " + ErrnoText(errno);
  if (ok && !StillNames(temp, fd)) {
    *why = temp + " was taken away while it was written";
    ok = false;
  }
  std::string report_path;
  if (ok) ok = ReportNewBundle(fd, &report_path, why);
  if (ok) ok = PutInPlace(temp, host_target, why);
  if (!ok && !report_path.empty()) unlink(report_path.c_str());
  if (!ok && StillNames(temp, fd)) unlink(temp.c_str());
  close(fd);  // only now: the lock is held until the new file is in place
  // The folder is not synced: should the rename be lost in a crash, the old
  // archive is back whole, and with it every message it held.
  return ok;
}

}  // namespace hpw::tool
