// The files an archiver adds, and their removal once they are archived.
#include "common/source_files.h"

#include <cerrno>

#include "common/host_file.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/file_ops.h"
#include "platform/outbound_guard.h"

namespace hpw::tool {
namespace {

// Two files of one name in different folders would become one member, and
// moving both would lose the first: refuse instead.
bool AddSource(SourceFile file, std::vector<SourceFile>* files, std::string* why) {
  for (const SourceFile& known : *files) {
    if (known.DosName != file.DosName) continue;
    if (known.HostPath == file.HostPath) return true;
    *why = "two files would be stored as " + file.DosName + ": " + known.HostPath + " and " +
           file.HostPath;
    return false;
  }
  files->push_back(std::move(file));
  return true;
}

bool CollectOnePattern(const std::string& pattern, std::vector<SourceFile>* files,
                       std::string* why) {
  SearchRec search;
  int error = FindFirst(pattern, 0, &search);
  if (error == kDosPathNotFound) {
    *why = "path not found: " + pattern;
    return false;
  }
  for (; error == kDosOk; error = FindNext(&search)) {
    const SearchEntry& found = search.Found;
    SourceFile file{found.HostPath, found.Name, static_cast<uint32_t>(found.Time),
                    static_cast<int64_t>(found.HostSize)};
    if (!AddSource(std::move(file), files, why)) return false;
  }
  return true;
}

}  // namespace

bool CollectSourceFiles(const std::vector<std::string>& dos_patterns,
                        std::vector<SourceFile>* files, std::string* why) {
  for (const std::string& pattern : dos_patterns) {
    if (!CollectOnePattern(pattern, files, why)) return false;
  }
  return true;
}

// One operation of the file table: the folders the files were found in
// are confirmed once for all of them, and the files packed are erased from
// the folder they were packed from.
bool EraseSources(const std::vector<SourceFile>& files, std::string* why) {
  OneOperation erase_all;
  bool all_gone = true;
  for (const SourceFile& file : files) {
    int error = ActiveFileOps().Unlink(file.HostPath.c_str());
    if (error == kDosOk || error == kDosFileNotFound) continue;
    if (all_gone) *why = "cannot delete " + file.HostPath + ": " + ErrnoText(errno);
    all_gone = false;
  }
  return all_gone;
}

}  // namespace hpw::tool
