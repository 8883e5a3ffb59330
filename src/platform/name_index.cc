#include "platform/name_index.h"

#include <list>
#include <set>
#include <unordered_map>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace hpw {

namespace {

struct FolderIndex {
  HostFileInfo Stamp;  // the folder as it was when the index last matched it
  std::unordered_map<std::string, std::set<std::string>> ByDosName;
};

// A run works in a handful of folders at a time (the outbound folder, a
// work folder, a nested one); older indexes make way for newer ones.
constexpr size_t kMostIndexes = 8;

std::list<FolderIndex> g_indexes;  // most recently used first

bool SameFolder(const HostFileInfo& a, const HostFileInfo& b) {
  return a.Device == b.Device && a.Inode == b.Inode;
}

bool SameState(const HostFileInfo& a, const HostFileInfo& b) {
  return SameFolder(a, b) && a.ModifiedNs == b.ModifiedNs && a.ChangedNs == b.ChangedNs;
}

std::list<FolderIndex>::iterator IndexOf(const HostFileInfo& folder) {
  for (auto it = g_indexes.begin(); it != g_indexes.end(); ++it) {
    if (SameFolder(it->Stamp, folder)) return it;
  }
  return g_indexes.end();
}

// The folder's state is taken before its names are read, so that a change
// during the read leaves the index stale rather than wrong.
int ReadIndex(const std::string& host_folder, const HostFileInfo& stamp, FolderIndex* index) {
  std::vector<std::string> names;
  int error = ActiveFileOps().ReadFolder(host_folder.c_str(), &names);
  if (error != 0) return error;
  index->Stamp = stamp;
  index->ByDosName.clear();
  for (std::string& name : names) index->ByDosName[DosUpper(name)].insert(std::move(name));
  return kDosOk;
}

// The index of the folder in the state given, read afresh when it is
// missing or stale, and moved to the front.
int CurrentIndex(const std::string& host_folder, const HostFileInfo& folder, FolderIndex** index) {
  if (!folder.IsDirectory) return kDosPathNotFound;
  int error = kDosOk;
  auto it = IndexOf(folder);
  if (it == g_indexes.end()) {
    if (g_indexes.size() >= kMostIndexes) g_indexes.pop_back();
    it = g_indexes.emplace(g_indexes.begin());
  } else if (it != g_indexes.begin()) {
    g_indexes.splice(g_indexes.begin(), g_indexes, it);
    it = g_indexes.begin();
  }
  if (!SameState(it->Stamp, folder)) {
    error = ReadIndex(host_folder, folder, &*it);
    if (error != 0) {
      g_indexes.erase(it);
      return error;
    }
  }
  *index = &*it;
  return kDosOk;
}

std::string LastComponent(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

template <typename Change>
void ApplyChange(const HostFileInfo& before, const HostFileInfo& after, Change change) {
  auto it = IndexOf(before);
  if (it == g_indexes.end()) return;
  if (!SameState(it->Stamp, before) || !SameFolder(before, after)) {
    g_indexes.erase(it);  // someone else changed the folder meanwhile
    return;
  }
  change(*it);
  it->Stamp = after;
}

}  // namespace

namespace {

// The host names of the folder's index that fold to dos_name, smallest
// first; kDosFileNotFound when there are none.
int FoldedNamesOf(const std::string& host_folder, const HostFileInfo& folder,
                  std::string_view dos_name, const std::set<std::string>** names) {
  FolderIndex* index = nullptr;
  int error = CurrentIndex(host_folder, folder, &index);
  if (error != 0) return error;
  auto found = index->ByDosName.find(std::string(dos_name));
  if (found == index->ByDosName.end() || found->second.empty()) return kDosFileNotFound;
  *names = &found->second;
  return kDosOk;
}

// The folder as it is now.
int FolderNow(const std::string& host_folder, HostFileInfo* folder) {
  return ActiveFileOps().Stat(host_folder.c_str(), folder);
}

}  // namespace

int FindFoldedName(const std::string& host_folder, std::string_view dos_name,
                   std::string* host_name) {
  HostFileInfo folder;
  if (int error = FolderNow(host_folder, &folder)) return error;
  return FindFoldedName(host_folder, folder, dos_name, host_name);
}

int FindFoldedName(const std::string& host_folder, const HostFileInfo& folder_now,
                   std::string_view dos_name, std::string* host_name) {
  const std::set<std::string>* names = nullptr;
  int error = FoldedNamesOf(host_folder, folder_now, dos_name, &names);
  if (error == kDosOk) *host_name = *names->begin();
  return error;
}

int FindFoldedNames(const std::string& host_folder, std::string_view dos_name,
                    std::vector<std::string>* host_names) {
  HostFileInfo folder;
  if (int error = FolderNow(host_folder, &folder)) return error;
  const std::set<std::string>* names = nullptr;
  int error = FoldedNamesOf(host_folder, folder, dos_name, &names);
  if (error == kDosOk) host_names->assign(names->begin(), names->end());
  return error;
}

void NoteEntryAdded(const std::string& host_path, const HostFileInfo& folder_before,
                    const HostFileInfo& folder_after) {
  const std::string name = LastComponent(host_path);
  ApplyChange(folder_before, folder_after,
              [&name](FolderIndex& index) { index.ByDosName[DosUpper(name)].insert(name); });
}

void NoteEntryRemoved(const std::string& host_path, const HostFileInfo& folder_before,
                      const HostFileInfo& folder_after) {
  const std::string name = LastComponent(host_path);
  ApplyChange(folder_before, folder_after, [&name](FolderIndex& index) {
    auto found = index.ByDosName.find(DosUpper(name));
    if (found == index.ByDosName.end()) return;
    found->second.erase(name);
    if (found->second.empty()) index.ByDosName.erase(found);
  });
}

void ForgetFolder(const HostFileInfo& folder) {
  auto it = IndexOf(folder);
  if (it != g_indexes.end()) g_indexes.erase(it);
}

bool AnyFolderIndexed() { return !g_indexes.empty(); }

void ForgetFolderIndexes() { g_indexes.clear(); }

}  // namespace hpw
