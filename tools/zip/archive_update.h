// Writing a zip archive anew: the old archive with the given files added or
// put in place of members of the same name. Untouched members are copied as
// they are stored, without being compressed again; the new archive goes to
// a temporary file that takes the old one's place in one step, so a failure
// leaves the old archive as it was.
#pragma once

#include <string>
#include <vector>

#include "common/bundle_replace.h"
#include "common/source_files.h"
#include "zip/whole_member_codec.h"

namespace hpw::zip {

struct UpdatedMember {
  std::string DosName;
  bool Replaced = false;  // a member of that name was there before
};

struct ArchiveUpdate {
  bool Ok = false;  // the new archive is in place
  std::string Why;
  handoff::ArchiverOutcome Outcome = handoff::ArchiverOutcome::kFailed;
  std::vector<UpdatedMember> Members;  // one per file, in the files' order
};

// host_path: the archive, which may not exist yet (an empty file counts as
// none), replaced as tool::ReplaceBundle does for the hand-off. A file is
// deflated whole within the bounds, else read and compressed piece by
// piece.
ArchiveUpdate UpdateArchive(const std::string& host_path,
                            const std::vector<tool::SourceFile>& files,
                            const tool::BundleHandOff& hand_off,
                            const WholeMemberBounds& bounds = WholeMemberBounds{});

}  // namespace hpw::zip
