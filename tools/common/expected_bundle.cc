// The bundle the walk read, as it passes it to the archivers, and reading
// an archive only when it is still that bundle.
#include <cerrno>
#include <cstdlib>

#include "archive_tool.h"
#include "bundle_swap.h"
#include "handoff/archiver_handoff.h"
#include "host_file.h"
#include "platform/dos_error.h"
#include "platform/file_identity.h"

namespace hpw::tool {
namespace {

bool Matches(const FileIdentity& found, const ExpectedBundle& expected) {
  return expected.Identity.has_value() && SameFile(found, *expected.Identity);
}

}  // namespace

ExpectedBundle ExpectedBundleFromEnvironment() {
  ExpectedBundle expected;
  const char* value = std::getenv(handoff::kBundleIdentityVariable);
  if (value == nullptr) return expected;
  expected.Given = true;
  expected.Identity = ParseIdentityText(value);
  return expected;
}

bool StillTheExpectedBundle(const std::string& host_path, std::string* why) {
  const ExpectedBundle expected = ExpectedBundleFromEnvironment();
  if (!expected.Given) return true;
  FileIdentity found;
  if (ActiveFileOps().Identify(host_path.c_str(), &found) != kDosOk) {
    *why = "the bundle is gone: " + ErrnoText(errno);
    return false;
  }
  if (Matches(found, expected)) return true;
  *why = "the bundle was changed by another program";
  return false;
}

bool ReadArchiveFile(const std::string& host_path, std::string* bytes, std::string* why) {
  why->clear();
  const ExpectedBundle expected = ExpectedBundleFromEnvironment();
  if (!expected.Given) return ReadWholeFile(host_path, bytes, why);
  // Read through one descriptor, checked before and after, so that what
  // is read is the named file and nothing was written to it meanwhile.
  const FileOps& ops = ActiveFileOps();
  int fd = -1;
  const int error = ops.OpenNoFollow(host_path.c_str(), &fd);
  if (error != kDosOk) {
    *why = error == kDosFileNotFound ? "the bundle is gone"
                                     : "cannot open " + host_path + ": " + ErrnoText(errno);
    return false;
  }
  HostFileInfo info;
  bool ok = ops.HandleStat(fd, &info) == kDosOk && Matches(IdentityOfInfo(info), expected);
  if (ok) ok = ReadAllFrom(fd, host_path, bytes, why);
  if (ok) ok = ops.HandleStat(fd, &info) == kDosOk && Matches(IdentityOfInfo(info), expected);
  ops.Close(fd);
  if (!ok && why->empty()) *why = "the bundle was changed by another program";
  return ok && StillTheExpectedBundle(host_path, why);
}

}  // namespace hpw::tool
