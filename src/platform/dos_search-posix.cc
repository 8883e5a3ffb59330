#include "platform/dos_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"

namespace hpw {

namespace {

bool EntryFromHost(const std::string& host_path, const std::string& dos_name, uint8_t wanted,
                   SearchEntry* entry) {
  struct stat info;
  if (stat(host_path.c_str(), &info) != 0) return false;  // a dangling link is no entry
  uint8_t attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    if (!(wanted & kAttrDirectory)) return false;
    attributes |= kAttrDirectory;
  } else if (!S_ISREG(info.st_mode)) {
    return false;  // devices, pipes and sockets do not exist for DOS
  } else {
    attributes |= kAttrArchive;
  }
  if ((info.st_mode & 0222) == 0) attributes |= kAttrReadOnly;
  entry->Name = dos_name;
  entry->Size = static_cast<uint32_t>(info.st_size);
  entry->Time = static_cast<int32_t>(PackDosDateTime(info.st_mtime));
  entry->Attributes = attributes;
  return true;
}

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

// The database asks for each bundle by its exact name, so a search for one
// name must not read the whole folder: that would make a run quadratic in
// the number of bundles. When the upper-case spelling is there, a scan
// would choose it too (it is the smallest of the names that fold to it).
// Answers false when the scan must decide.
bool FindExactName(const std::string& prefix, const std::string& pattern, uint8_t attributes, SearchRec* search) {
  if (HasWildcard(pattern) || !IsValidDosName(pattern)) return false;
  const std::string dos_name = DosUpper(pattern);
  struct stat link_info;
  if (lstat((prefix + dos_name).c_str(), &link_info) != 0) return false;
  SearchEntry entry;
  if (EntryFromHost(prefix + dos_name, dos_name, attributes, &entry)) search->Matches.push_back(entry);
  return true;
}

// Of the names that lost to another of the same DOS name, those the search
// would have shown on their own, in ascending order.
void NoteHiddenNames(const std::string& prefix, std::vector<std::string>& losers, uint8_t attributes,
                     SearchRec* search) {
  std::sort(losers.begin(), losers.end());
  for (const std::string& host_name : losers) {
    SearchEntry ignored;
    if (EntryFromHost(prefix + host_name, DosUpper(host_name), attributes, &ignored)) {
      search->Hidden.push_back(host_name);
    }
  }
}

}  // namespace

int FindFirst(std::string_view dos_pattern, uint8_t attributes, SearchRec* search) {
  search->Matches.clear();
  search->Hidden.clear();
  search->Next = 0;
  std::string folder, pattern;
  SplitDosPath(dos_pattern, &folder, &pattern);
  if (pattern.empty()) return kDosFileNotFound;
  ResolvedPath where = ResolveDosPath(folder.empty() ? std::string_view(".") : std::string_view(folder));
  if (where.Error != 0 || !where.Exists) return kDosPathNotFound;
  const std::string prefix = where.HostPath.back() == '/' ? where.HostPath : where.HostPath + "/";
  if (FindExactName(prefix, pattern, attributes, search)) return FindNext(search) == 0 ? 0 : kDosFileNotFound;

  DIR* dir = opendir(where.HostPath.c_str());
  if (dir == nullptr) return kDosPathNotFound;

  // Host names that fold to the same DOS name show once: the smallest wins.
  std::map<std::string, std::string> chosen;  // DOS name -> host name
  std::vector<std::string> losers;
  while (struct dirent* host = readdir(dir)) {
    std::string name = host->d_name;
    if (!IsValidDosName(name)) continue;
    std::string dos_name = DosUpper(name);
    if (!DosWildcardMatch(pattern, dos_name)) continue;
    auto [it, added] = chosen.emplace(dos_name, name);
    if (added) continue;
    if (name < it->second) std::swap(name, it->second);
    losers.push_back(name);
  }
  closedir(dir);
  NoteHiddenNames(prefix, losers, attributes, search);

  for (const auto& [dos_name, host_name] : chosen) {
    SearchEntry entry;
    if (EntryFromHost(prefix + host_name, dos_name, attributes, &entry)) {
      search->Matches.push_back(entry);
    }
  }
  return FindNext(search) == 0 ? 0 : kDosFileNotFound;
}

int FindNext(SearchRec* search) {
  if (search->Next >= search->Matches.size()) return kDosNoMoreFiles;
  search->Found = search->Matches[search->Next++];
  return 0;
}

}  // namespace hpw
