// Building the new bytes of a zip archive: the old archive with the given
// files added or put in place of members of the same name. Untouched
// members are copied as they are, without being compressed again.
#pragma once

#include <string>
#include <vector>

#include "archive_tool.h"

namespace hpw::zip {

struct UpdatedMember {
  std::string DosName;
  bool Replaced = false;   // a member of that name was there before
};

struct ArchiveUpdate {
  bool Ok = false;
  std::string Why;
  std::string Bytes;                   // the new archive
  std::vector<UpdatedMember> Members;  // one per file, in the files' order
};

// old_bytes: the archive as it is, or empty for a new one.
ArchiveUpdate BuildUpdatedArchive(const std::string& old_bytes,
                                  const std::vector<tool::SourceFile>& files);

}  // namespace hpw::zip
