#include "bundle_swap.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host_file.h"
#include "platform/file_identity.h"

namespace hpw::tool {
namespace {

constexpr char kMarkName[] = "user.hopward";
constexpr char kMarkValue[] = "temporary archive";

bool Exchange(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

enum class SwappedOut { kExpectedAndIdle, kNotExpected, kInUse };

// What came out of the bundle's place. A write lease is granted only while
// no other process has the file open for writing: a program that opened
// the bundle to add to it before the exchange would write into a file
// about to be removed. Where leases cannot be had (another owner's file
// without the right to lease it, a file system without leases) the
// identity alone decides.
SwappedOut InspectSwappedOut(const std::string& temp, const FileIdentity& expected, int* old_fd) {
  int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EWOULDBLOCK ? SwappedOut::kInUse : SwappedOut::kNotExpected;
  struct stat info;
  if (fstat(fd, &info) != 0 || !SameFile(IdentityOfStat(info), expected)) {
    close(fd);
    return SwappedOut::kNotExpected;
  }
  // A lease broken by someone opening the file would send SIGIO, which
  // ends a process by default; the file is being removed, so no one waits.
  std::signal(SIGIO, SIG_IGN);
  if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && (errno == EAGAIN || errno == EBUSY)) {
    close(fd);
    return SwappedOut::kInUse;
  }
  *old_fd = fd;
  return SwappedOut::kExpectedAndIdle;
}

}  // namespace

bool MarkAsOurTemporary(int fd) {
  return fsetxattr(fd, kMarkName, kMarkValue, sizeof kMarkValue - 1, 0) == 0;
}

bool IsMarkedOurTemporary(int fd) {
  char value[sizeof kMarkValue];
  ssize_t got = fgetxattr(fd, kMarkName, value, sizeof value);
  return got == static_cast<ssize_t>(sizeof kMarkValue - 1) &&
         std::memcmp(value, kMarkValue, sizeof kMarkValue - 1) == 0;
}

bool SwapInForExpected(const std::string& temp, const std::string& target,
                       const FileIdentity& expected, std::string* why) {
  // An exchange, never a rename: a bundle that is gone stays gone.
  if (!Exchange(temp, target)) {
    *why = errno == ENOENT
               ? "the bundle is gone, it is not made anew"
               : "cannot put " + temp + " in place of " + target + ": " + ErrnoText(errno);
    return false;
  }
  int old_fd = -1;
  const SwappedOut out = InspectSwappedOut(temp, expected, &old_fd);
  if (out == SwappedOut::kExpectedAndIdle) {
    // Marked first: should this process be killed before the removal, the
    // next re-pack here knows the file for one of its own.
    MarkAsOurTemporary(old_fd);
    const bool removed = unlink(temp.c_str()) == 0;
    if (!removed) *why = "cannot remove the old bundle " + temp + ": " + ErrnoText(errno);
    fcntl(old_fd, F_SETLEASE, F_UNLCK);
    close(old_fd);
    return removed;
  }
  *why = out == SwappedOut::kInUse ? "the bundle is being written by another program"
                                   : "the bundle was changed or replaced by another program";
  if (!Exchange(temp, target)) {
    *why += "; cannot put it back: it is " + temp + " now (" + ErrnoText(errno) + ")";
  }
  return false;
}

}  // namespace hpw::tool
