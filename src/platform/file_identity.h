// A file's identity as a line of text, so that one program can tell another
// which file it read: the walk tells the archivers which bundle it looked
// at, and an archiver tells the walk which bundle it put in its place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace hpw {

// The identity of the entry a DOS name names; a link is described as the
// link itself.
int IdentifyFile(std::string_view dos_name, FileIdentity* identity);

// True when two identities are one file in one state: the same entry, of
// the same size and modification time.
bool SameIdentity(const FileIdentity& a, const FileIdentity& b);

// "DEVICE INODE SIZE SECONDS NANOSECONDS", all decimal.
std::string IdentityText(const FileIdentity& identity);
std::optional<FileIdentity> ParseIdentityText(std::string_view text);

}  // namespace hpw
