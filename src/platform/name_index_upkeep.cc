// The layer of the file table that keeps the folders' name indexes current
// through this process's own creates, erases and renames (see
// name_index.h).
#include <string>

#include "platform/file_ops_layers.h"
#include "platform/name_index.h"
#include "platform/outbound_guard.h"

namespace hpw {

namespace {

const FileOps& Below() { return FaultingFileOps(); }

std::string FolderOf(const char* host_path) {
  std::string path = host_path;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The state of the folder that holds host_path, for the name indexes; the
// stamps are bookkeeping, not calls the program made, so they go past the
// faults to the installed table.
HostFileInfo FolderState(const std::string& folder) {
  HostFileInfo info;
  if (InstalledFileOps().Stat(folder.c_str(), &info) != 0) info = HostFileInfo{};
  return info;
}

// Runs an operation that adds (adds = true) or removes the entry host_path
// and keeps the folder's name index current.
// The looks at the folder before and after, and the operation between
// them, are one operation of the file table (outbound_guard.h): the look
// before is the one that confirms the folder for the operation.
template <typename Operation>
int ChangingEntry(const char* host_path, bool adds, Operation operation) {
  if (!AnyFolderIndexed()) return operation();
  OneOperation one;
  const std::string folder = FolderOf(host_path);
  const HostFileInfo before = FolderState(folder);
  int error = operation();
  if (error == 0) {
    const HostFileInfo after = FolderState(folder);
    if (adds) {
      NoteEntryAdded(host_path, before, after);
    } else {
      NoteEntryRemoved(host_path, before, after);
    }
  }
  return error;
}

// Renames remove one entry and add another, perhaps in another folder.
template <typename Operation>
int MovingEntry(const char* from, const char* to, Operation operation) {
  if (!AnyFolderIndexed()) return operation();
  OneOperation one;
  const std::string from_folder = FolderOf(from), to_folder = FolderOf(to);
  const HostFileInfo from_before = FolderState(from_folder);
  const HostFileInfo to_before = from_folder == to_folder ? from_before : FolderState(to_folder);
  int error = operation();
  if (error == 0) {
    const HostFileInfo from_after = FolderState(from_folder);
    if (from_folder == to_folder) {
      NoteEntryRemoved(from, from_before, from_before);
      NoteEntryAdded(to, from_before, from_after);
    } else {
      NoteEntryRemoved(from, from_before, from_after);
      NoteEntryAdded(to, to_before, FolderState(to_folder));
    }
  }
  return error;
}

int KeptOpen(const char* path, OpenIntent intent, int* handle) {
  if (intent != kOpenCreate) return Below().Open(path, intent, handle);
  return ChangingEntry(path, true, [&] { return Below().Open(path, intent, handle); });
}
int KeptDosErase(const char* path) {
  return ChangingEntry(path, false, [&] { return Below().DosErase(path); });
}
int KeptDosRename(const char* from, const char* to) {
  return MovingEntry(from, to, [&] { return Below().DosRename(from, to); });
}
int KeptMakeDir(const char* path) {
  OneOperation one;
  int error = ChangingEntry(path, true, [&] { return Below().MakeDir(path); });
  if (error == 0 && AnyFolderIndexed()) ForgetFolder(FolderState(path));
  return error;
}
int KeptRemoveDir(const char* path) {
  OneOperation one;
  const HostFileInfo removed = AnyFolderIndexed() ? FolderState(path) : HostFileInfo{};
  int error = ChangingEntry(path, false, [&] { return Below().RemoveDir(path); });
  if (error == 0 && AnyFolderIndexed()) ForgetFolder(removed);
  return error;
}
int KeptCreateNew(const char* path, bool owner_only, int* handle) {
  return ChangingEntry(path, true, [&] { return Below().CreateNew(path, owner_only, handle); });
}
int KeptLinkOpen(int handle, const char* path) {
  return ChangingEntry(path, true, [&] { return Below().LinkOpen(handle, path); });
}
int KeptUnlink(const char* path) {
  return ChangingEntry(path, false, [&] { return Below().Unlink(path); });
}
int KeptReplace(const char* from, const char* to) {
  return MovingEntry(from, to, [&] { return Below().Replace(from, to); });
}

// An exchange keeps the names in each folder but changes the folders'
// stamps: each name is noted as removed and added again.
int KeptExchange(const char* a, const char* b) {
  if (!AnyFolderIndexed()) return Below().Exchange(a, b);
  OneOperation one;
  const std::string a_folder = FolderOf(a), b_folder = FolderOf(b);
  const HostFileInfo a_before = FolderState(a_folder), b_before = FolderState(b_folder);
  int error = Below().Exchange(a, b);
  if (error == 0) {
    const HostFileInfo a_after = FolderState(a_folder);
    NoteEntryRemoved(a, a_before, a_before);
    NoteEntryAdded(a, a_before, a_after);
    if (b_folder != a_folder) {
      const HostFileInfo b_after = FolderState(b_folder);
      NoteEntryRemoved(b, b_before, b_before);
      NoteEntryAdded(b, b_before, b_after);
    }
  }
  return error;
}

constexpr FileOps IndexKeepingTable() {
  FileOps ops = HandingOnTo<Below>();
  ops.Open = KeptOpen;
  ops.DosErase = KeptDosErase;
  ops.DosRename = KeptDosRename;
  ops.MakeDir = KeptMakeDir;
  ops.RemoveDir = KeptRemoveDir;
  ops.CreateNew = KeptCreateNew;
  ops.LinkOpen = KeptLinkOpen;
  ops.Unlink = KeptUnlink;
  ops.Replace = KeptReplace;
  ops.Exchange = KeptExchange;
  return ops;
}

constexpr FileOps kIndexKeepingFileOps = IndexKeepingTable();

}  // namespace

const FileOps& IndexKeepingFileOps() { return kIndexKeepingFileOps; }

}  // namespace hpw
