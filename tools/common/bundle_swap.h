// The last step of a re-pack: the new archive takes the bundle's place
// only when the bundle is still the very file that was read.
#pragma once

#include <string>

#include "platform/file_ops.h"

namespace hpw::tool {

// The identity of a file as the file table describes it.
FileIdentity IdentityOfInfo(const HostFileInfo& info);

// Marks a temporary file as one of ours, so that a later run may clear it
// when a killed archiver left it; false when the file system keeps no mark.
bool MarkAsOurTemporary(int fd);
bool IsMarkedOurTemporary(int fd);

// Exchanges the new file temp with target, then checks that
// what came out is the expected file, unchanged and opened by no one; if
// so it is removed, otherwise it is exchanged back. Answers false with
// *why when target was gone, or not the expected file.
bool SwapInForExpected(const std::string& temp, const std::string& target,
                       const FileIdentity& expected, std::string* why);

}  // namespace hpw::tool
