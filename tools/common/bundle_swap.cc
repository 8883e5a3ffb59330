#include "bundle_swap.h"

#include <cerrno>

#include "host_file.h"
#include "platform/dos_error.h"
#include "platform/file_identity.h"

namespace hpw::tool {
namespace {

constexpr char kMarkName[] = "user.hopward";
constexpr char kMarkValue[] = "temporary archive";

const FileOps& Ops() { return ActiveFileOps(); }

enum class SwappedOut { kExpectedAndIdle, kNotExpected, kInUse };

// What came out of the bundle's place. A write lease is granted only while
// no other process has the file open for writing: a program that opened
// the bundle to add to it before the exchange would write into a file
// about to be removed. Where leases cannot be had (another owner's file
// without the right to lease it, a file system without leases) the
// identity alone decides.
SwappedOut InspectSwappedOut(const std::string& temp, const FileIdentity& expected, int* old_fd) {
  int fd = -1;
  if (Ops().OpenNoFollow(temp.c_str(), &fd) != kDosOk) {
    return errno == EWOULDBLOCK ? SwappedOut::kInUse : SwappedOut::kNotExpected;
  }
  HostFileInfo info;
  if (Ops().HandleStat(fd, &info) != kDosOk || !SameFile(IdentityOfInfo(info), expected)) {
    Ops().Close(fd);
    return SwappedOut::kNotExpected;
  }
  if (Ops().Lease(fd, true) == kDosLockViolation) {
    Ops().Close(fd);
    return SwappedOut::kInUse;
  }
  *old_fd = fd;
  return SwappedOut::kExpectedAndIdle;
}

}  // namespace

FileIdentity IdentityOfInfo(const HostFileInfo& info) {
  FileIdentity identity;
  identity.Device = info.Device;
  identity.Inode = info.Inode;
  identity.Size = static_cast<int64_t>(info.Size);
  identity.ModifiedSeconds = info.ModifiedSeconds;
  identity.ModifiedNanoseconds = info.ModifiedNs - info.ModifiedSeconds * int64_t{1000000000};
  identity.IsLink = info.IsLink;
  return identity;
}

bool MarkAsOurTemporary(int fd) { return Ops().SetMark(fd, kMarkName, kMarkValue) == kDosOk; }

bool IsMarkedOurTemporary(int fd) {
  std::string value;
  return Ops().ReadMark(fd, kMarkName, &value) == kDosOk && value == kMarkValue;
}

bool SwapInForExpected(const std::string& temp, const std::string& target,
                       const FileIdentity& expected, std::string* why) {
  // An exchange, never a rename: a bundle that is gone stays gone.
  int error = Ops().Exchange(temp.c_str(), target.c_str());
  if (error != kDosOk) {
    *why = error == kDosFileNotFound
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
    const bool removed = Ops().Unlink(temp.c_str()) == kDosOk;
    if (!removed) *why = "cannot remove the old bundle " + temp + ": " + ErrnoText(errno);
    Ops().Lease(old_fd, false);
    Ops().Close(old_fd);
    return removed;
  }
  *why = out == SwappedOut::kInUse ? "the bundle is being written by another program"
                                   : "the bundle was changed or replaced by another program";
  if (Ops().Exchange(temp.c_str(), target.c_str()) != kDosOk) {
    *why += "; cannot put it back: it is " + temp + " now (" + ErrnoText(errno) + ")";
  }
  return false;
}

}  // namespace hpw::tool
