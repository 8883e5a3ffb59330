// The files an archiver adds: found through DOS file patterns, and deleted
// once an archive that holds them is in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hpw::tool {

struct SourceFile {
  std::string HostPath;
  std::string DosName;       // upper case 8.3, as stored in the archive
  uint32_t DosDateTime = 0;  // of the file's modification time
  // Its size as the directory search saw it, -1 when not known: only a
  // hint, the file is read to its end.
  int64_t SizeSeen = -1;
};

// Expands DOS file patterns ("x\*.*", "MSG1.TXT") into the ordinary files they
// name, through the DOS directory search, each by the host path the search
// found it at. Answers false with a reason when a pattern names a folder
// that does not exist.
bool CollectSourceFiles(const std::vector<std::string>& dos_patterns,
                        std::vector<SourceFile>* files, std::string* why);

// Deletes the source files after an archive that holds them has been written.
// Answers false when one of them could not be deleted.
bool EraseSources(const std::vector<SourceFile>& files, std::string* why);

}  // namespace hpw::tool
