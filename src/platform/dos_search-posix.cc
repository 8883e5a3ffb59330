#include "platform/dos_search.h"

#include <algorithm>
#include <map>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/file_ops.h"
#include "platform/name_index.h"
#include "platform/outbound_guard.h"

namespace hpw {

namespace {

// Not found is an answer (a dangling link is no entry); any other failure
// of the host is the search's error.

// Answers 0 with *entry filled, kDosFileNotFound when the host entry is not
// one the mask lets DOS see, or the host's error.
int EntryFromHost(const std::string& host_path, const std::string& dos_name, uint8_t wanted,
                  SearchEntry* entry) {
  HostFileInfo info;
  int error = ActiveFileOps().Stat(host_path.c_str(), &info);
  if (error != 0) return IsAbsence(error) ? kDosFileNotFound : error;
  uint8_t attributes = 0;
  if (info.IsDirectory) {
    if (!(wanted & kAttrDirectory)) return kDosFileNotFound;
    attributes |= kAttrDirectory;
  } else if (!info.IsRegular && !info.IsLink) {
    return kDosFileNotFound;  // devices, pipes and sockets do not exist for DOS
  } else {
    // A link below an outbound folder, which the file table does not
    // follow, stands as a file of its own: the walk tells of it and leaves
    // it alone.
    attributes |= kAttrArchive;
  }
  if ((info.Mode & 0222) == 0) attributes |= kAttrReadOnly;
  entry->Name = dos_name;
  entry->Size = static_cast<uint32_t>(info.Size);
  entry->HostSize = info.Size;
  entry->Time = static_cast<int32_t>(PackDosDateTime(info.ModifiedSeconds));
  entry->Attributes = attributes;
  entry->IsLink = info.IsLink;
  entry->HostPath = host_path;
  return kDosOk;
}

// Adds the entry of a host name when the mask lets DOS see it.
int AddMatch(const std::string& host_path, const std::string& dos_name, uint8_t wanted,
             SearchRec* search) {
  SearchEntry entry;
  int error = EntryFromHost(host_path, dos_name, wanted, &entry);
  if (error == 0) search->Matches.push_back(entry);
  return error == kDosFileNotFound ? kDosOk : error;
}

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

// Of the names that lost to another of the same DOS name, those the search
// would have shown on their own, in ascending order.
int NoteHiddenNames(const std::string& prefix, std::vector<std::string>& losers, uint8_t attributes,
                    SearchRec* search) {
  std::sort(losers.begin(), losers.end());
  for (const std::string& host_name : losers) {
    SearchEntry ignored;
    int error = EntryFromHost(prefix + host_name, DosUpper(host_name), attributes, &ignored);
    if (error == 0) search->Hidden.push_back(host_name);
    if (error != 0 && error != kDosFileNotFound) return error;
  }
  return kDosOk;
}

// The database asks for each bundle by its exact name, so a search for one
// name must not read the whole folder: that would make a run quadratic in
// the number of bundles. When the upper-case spelling is there, a scan
// would choose it too (it is the smallest of the names that fold to it);
// otherwise the folder's name index answers what the scan would.
int FindExactName(const std::string& host_folder, const std::string& prefix,
                  const std::string& pattern, uint8_t attributes, SearchRec* search) {
  const std::string dos_name = DosUpper(pattern);
  HostFileInfo link_info;
  int error = ActiveFileOps().LinkStat((prefix + dos_name).c_str(), &link_info);
  if (error == 0) return AddMatch(prefix + dos_name, dos_name, attributes, search);
  if (!IsAbsence(error)) return error;
  std::vector<std::string> host_names;
  error = FindFoldedNames(host_folder, dos_name, &host_names);
  if (error == kDosFileNotFound) return kDosOk;
  if (error != 0) return error;
  std::vector<std::string> losers(host_names.begin() + 1, host_names.end());
  error = NoteHiddenNames(prefix, losers, attributes, search);
  if (error != 0) return error;
  return AddMatch(prefix + host_names.front(), dos_name, attributes, search);
}

// Every name of the folder that matches a wildcard pattern. Host names that
// fold to the same DOS name show once: the smallest wins.
int FindByPattern(const std::string& host_folder, const std::string& prefix,
                  const std::string& pattern, uint8_t attributes, SearchRec* search) {
  std::vector<std::string> names;
  int error = ActiveFileOps().ReadFolder(host_folder.c_str(), &names);
  if (error != 0) return error;
  std::map<std::string, std::string> chosen;  // DOS name -> host name
  std::vector<std::string> losers;
  for (std::string& name : names) {
    if (!IsValidDosName(name)) continue;
    std::string dos_name = DosUpper(name);
    if (!DosWildcardMatch(pattern, dos_name)) continue;
    auto [it, added] = chosen.emplace(dos_name, name);
    if (added) continue;
    if (name < it->second) std::swap(name, it->second);
    losers.push_back(name);
  }
  error = NoteHiddenNames(prefix, losers, attributes, search);
  if (error != 0) return error;
  for (const auto& [dos_name, host_name] : chosen) {
    error = AddMatch(prefix + host_name, dos_name, attributes, search);
    if (error != 0) return error;
  }
  return kDosOk;
}

}  // namespace

int FindFirst(std::string_view dos_pattern, uint8_t attributes, SearchRec* search) {
  OneOperation operation;
  search->Matches.clear();
  search->Hidden.clear();
  search->Next = 0;
  std::string folder, pattern;
  SplitDosPath(dos_pattern, &folder, &pattern);
  if (pattern.empty()) return kDosFileNotFound;
  ResolvedPath where =
      ResolveDosPath(folder.empty() ? std::string_view(".") : std::string_view(folder));
  if (where.Error != 0) return IsAbsence(where.Error) ? kDosPathNotFound : where.Error;
  if (!where.Exists) return kDosPathNotFound;
  const std::string prefix = where.HostPath.back() == '/' ? where.HostPath : where.HostPath + "/";
  const bool one_name = !HasWildcard(pattern) && IsValidDosName(pattern);
  int error = one_name ? FindExactName(where.HostPath, prefix, pattern, attributes, search)
                       : FindByPattern(where.HostPath, prefix, pattern, attributes, search);
  if (error != 0) {
    search->Matches.clear();
    search->Hidden.clear();
    return error;
  }
  return FindNext(search) == 0 ? 0 : kDosFileNotFound;
}

int FindNext(SearchRec* search) {
  if (search->Next >= search->Matches.size()) return kDosNoMoreFiles;
  search->Found = search->Matches[search->Next++];
  return 0;
}

}  // namespace hpw
