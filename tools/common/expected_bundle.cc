// The bundle the walk read, as it passes it to the archivers, and reading
// an archive only when it is still that bundle.
#include <fcntl.h>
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

bool Matches(const FileIdentity& found, const ExpectedBundle& expected) {
  return expected.Identity.has_value() && SameFile(found, *expected.Identity);
}

}  // namespace

FileIdentity IdentityOfStat(const struct stat& info) {
  FileIdentity identity;
  identity.Device = static_cast<uint64_t>(info.st_dev);
  identity.Inode = static_cast<uint64_t>(info.st_ino);
  identity.Size = static_cast<int64_t>(info.st_size);
  identity.ModifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  identity.ModifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
  identity.IsLink = S_ISLNK(info.st_mode);
  return identity;
}

ExpectedBundle ExpectedBundleFromEnvironment() {
  ExpectedBundle expected;
  const char* value = std::getenv(kBundleIdentityVariable);
  if (value == nullptr) return expected;
  expected.Given = true;
  expected.Identity = ParseIdentityText(value);
  return expected;
}

bool StillTheExpectedBundle(const std::string& host_path, std::string* why) {
  const ExpectedBundle expected = ExpectedBundleFromEnvironment();
  if (!expected.Given) return true;
  struct stat info;
  if (lstat(host_path.c_str(), &info) != 0) {
    *why = "the bundle is gone: " + ErrnoText(errno);
    return false;
  }
  if (Matches(IdentityOfStat(info), expected)) return true;
  *why = "the bundle was changed by another program";
  return false;
}

bool ReadArchiveFile(const std::string& host_path, std::string* bytes, std::string* why) {
  why->clear();
  const ExpectedBundle expected = ExpectedBundleFromEnvironment();
  if (!expected.Given) return ReadWholeFile(host_path, bytes, why);
  // Read through one descriptor, checked before and after, so that what
  // is read is the named file and nothing was written to it meanwhile.
  int fd = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ENOENT ? "the bundle is gone"
                           : "cannot open " + host_path + ": " + ErrnoText(errno);
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && Matches(IdentityOfStat(info), expected);
  if (ok) ok = ReadAllFrom(fd, host_path, bytes, why);
  if (ok) ok = fstat(fd, &info) == 0 && Matches(IdentityOfStat(info), expected);
  close(fd);
  if (!ok && why->empty()) *why = "the bundle was changed by another program";
  return ok && StillTheExpectedBundle(host_path, why);
}

}  // namespace hpw::tool
