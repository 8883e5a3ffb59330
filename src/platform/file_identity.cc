/*
 * Finds the identity of the entry a DOS name resolves to, compares identities, and carries them as
 * text of five numbers. IdentityText and ParseIdentityText must keep the same field order. The
 * link flag is compared but not written, so parsing leaves it as a new FileIdentity has it.
 */
#include "platform/file_identity.h"

#include <cinttypes>
#include <cstdio>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace hpw {

int IdentifyFile(std::string_view dos_name, FileIdentity* identity) {
  ResolvedPath path = ResolveDosPath(dos_name);
  if (path.Error != 0) return path.Error;
  if (!path.Exists) return kDosFileNotFound;
  return ActiveFileOps().Identify(path.HostPath.c_str(), identity);
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.ModifiedSeconds == b.ModifiedSeconds && a.ModifiedNanoseconds == b.ModifiedNanoseconds &&
         a.IsLink == b.IsLink;
}

std::string IdentityText(const FileIdentity& identity) {
  // Five numbers of at most 20 characters and four spaces make 104, so the text is never cut.
  char text[128];
  std::snprintf(text, sizeof text, "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64,
                identity.Device, identity.Inode, identity.Size, identity.ModifiedSeconds,
                identity.ModifiedNanoseconds);
  return text;
}

std::optional<FileIdentity> ParseIdentityText(std::string_view text) {
  std::string copy(text.substr(0, 127));
  FileIdentity identity;
  int used = 0;
  // %n stores the length read but is not counted, hence 5 for six arguments.
  if (std::sscanf(copy.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNd64 "%n",
                  &identity.Device, &identity.Inode, &identity.Size, &identity.ModifiedSeconds,
                  &identity.ModifiedNanoseconds, &used) != 5) {
    return std::nullopt;
  }
  // Trailing line-end bytes are allowed; anything else makes it no identity.
  for (size_t at = static_cast<size_t>(used); at < copy.size(); ++at) {
    if (copy[at] != '\r' && copy[at] != '\n') return std::nullopt;
  }
  // Negative seconds pass: they are times before 1970.
  if (identity.Size < 0 || identity.ModifiedNanoseconds < 0) return std::nullopt;
  return identity;
}

}  // namespace hpw
