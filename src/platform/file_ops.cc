#include "platform/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/name_index.h"

namespace hpw {

namespace {

struct ArmedFault {
  FileOpKind Kind;
  int CallsLeft;  // the fault strikes when this reaches 0
  int Error;
  int Nth = 0;  // as armed, for the line that tells of the strike
  bool Tell = false;
};

const FileOps* g_installed = nullptr;
std::vector<ArmedFault> g_faults;

// The host's current directory as last asked, until it may have changed.
struct CurrentDirCache {
  bool Known = false;
  std::string HostPath;
};
CurrentDirCache g_current_dir;

// An errno that says what the DOS error says, for callers that word their
// own reasons from errno.
int HostErrnoFor(int dos_error) {
  switch (dos_error) {
    case kDosFileNotFound:
    case kDosPathNotFound: return ENOENT;
    case kDosAccessDenied: return EACCES;
    case kDosFileExists: return EEXIST;
    case kDosHeapExhausted: return ENOMEM;
    default: return EIO;
  }
}

// Counts the call of a kind and answers the error of a fault that strikes now.
int FaultFor(FileOpKind kind) {
  int error = 0;
  for (auto it = g_faults.begin(); it != g_faults.end();) {
    if (it->Kind == kind && --it->CallsLeft == 0) {
      error = it->Error;
      if (it->Tell) {
        std::fprintf(stderr, "test fault: call %d of kind %d answered error %d\n", it->Nth, kind,
                     error);
      }
      it = g_faults.erase(it);
    } else {
      ++it;
    }
  }
  if (error != 0) errno = HostErrnoFor(error);
  return error;
}

const FileOps& Base() { return g_installed != nullptr ? *g_installed : PosixFileOps(); }

std::string FolderOf(const char* host_path) {
  std::string path = host_path;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The state of the folder that holds host_path, for the name indexes; the
// stamps are bookkeeping, not calls the program made, so no fault strikes
// them.
HostFileInfo FolderState(const std::string& folder) {
  HostFileInfo info;
  if (Base().Stat(folder.c_str(), &info) != 0) info = HostFileInfo{};
  return info;
}

// Runs an operation that adds (adds = true) or removes the entry host_path
// and keeps the folder's name index current.
template <typename Operation>
int ChangingEntry(const char* host_path, bool adds, Operation operation) {
  if (!AnyFolderIndexed()) return operation();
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

int TrackedOpen(const char* path, OpenIntent intent, int* handle) {
  if (int e = FaultFor(kOpOpen)) return e;
  if (intent != kOpenCreate) return Base().Open(path, intent, handle);
  return ChangingEntry(path, true, [&] { return Base().Open(path, intent, handle); });
}
int TrackedRead(int handle, void* buffer, size_t size, size_t* got) {
  if (int e = FaultFor(kOpRead)) return e;
  return Base().Read(handle, buffer, size, got);
}
int TrackedWrite(int handle, const void* buffer, size_t size) {
  if (int e = FaultFor(kOpWrite)) return e;
  return Base().Write(handle, buffer, size);
}
int TrackedClose(int handle) {
  if (int e = FaultFor(kOpClose)) {
    Base().Close(handle);
    return e;
  }
  return Base().Close(handle);
}
int TrackedErase(const char* path) {
  if (int e = FaultFor(kOpErase)) return e;
  return ChangingEntry(path, false, [&] { return Base().Erase(path); });
}
int TrackedRename(const char* from, const char* to) {
  if (int e = FaultFor(kOpRename)) return e;
  return MovingEntry(from, to, [&] { return Base().Rename(from, to); });
}
int TrackedMakeDir(const char* path) {
  if (int e = FaultFor(kOpMakeDir)) return e;
  int error = ChangingEntry(path, true, [&] { return Base().MakeDir(path); });
  if (error == 0 && AnyFolderIndexed()) ForgetFolder(FolderState(path));
  return error;
}
int TrackedRemoveDir(const char* path) {
  if (int e = FaultFor(kOpRemoveDir)) return e;
  const HostFileInfo removed = AnyFolderIndexed() ? FolderState(path) : HostFileInfo{};
  int error = ChangingEntry(path, false, [&] { return Base().RemoveDir(path); });
  if (error == 0 && AnyFolderIndexed()) ForgetFolder(removed);
  return error;
}
int TrackedChangeDir(const char* path) {
  g_current_dir.Known = false;  // even a failed change may have moved
  if (int e = FaultFor(kOpChangeDir)) return e;
  return Base().ChangeDir(path);
}
int TrackedStat(const char* path, HostFileInfo* info) {
  if (int e = FaultFor(kOpStat)) return e;
  return Base().Stat(path, info);
}
int TrackedLinkStat(const char* path, HostFileInfo* info) {
  if (int e = FaultFor(kOpLinkStat)) return e;
  return Base().LinkStat(path, info);
}
int TrackedHandleStat(int handle, HostFileInfo* info) {
  if (int e = FaultFor(kOpHandleStat)) return e;
  return Base().HandleStat(handle, info);
}
int TrackedReadFolder(const char* path, std::vector<std::string>* names) {
  if (int e = FaultFor(kOpReadFolder)) return e;
  return Base().ReadFolder(path, names);
}
// The current directory changes only through ChangeDir, so it is asked of
// the host once per change rather than once per path resolved.
int TrackedCurrentDir(std::string* path) {
  if (g_current_dir.Known) {
    *path = g_current_dir.HostPath;
    return kDosOk;
  }
  if (int e = FaultFor(kOpCurrentDir)) return e;
  int error = Base().CurrentDir(path);
  if (error == 0) g_current_dir = CurrentDirCache{true, *path};
  return error;
}
int TrackedRealPath(const char* path, std::string* canonical) {
  if (int e = FaultFor(kOpRealPath)) return e;
  return Base().RealPath(path, canonical);
}
int TrackedCreateNew(const char* path, bool owner_only, int* handle) {
  if (int e = FaultFor(kOpCreateNew)) return e;
  return ChangingEntry(path, true, [&] { return Base().CreateNew(path, owner_only, handle); });
}
int TrackedOpenNoFollow(const char* path, int* handle) {
  if (int e = FaultFor(kOpOpenNoFollow)) return e;
  return Base().OpenNoFollow(path, handle);
}
int TrackedLock(int handle) {
  if (int e = FaultFor(kOpLock)) return e;
  return Base().Lock(handle);
}
int TrackedSync(int handle) {
  if (int e = FaultFor(kOpSync)) return e;
  return Base().Sync(handle);
}
int TrackedSetMode(int handle, uint32_t mode) {
  if (int e = FaultFor(kOpSetMode)) return e;
  return Base().SetMode(handle, mode);
}
int TrackedSetTimes(int handle, int64_t seconds) {
  if (int e = FaultFor(kOpSetTimes)) return e;
  return Base().SetTimes(handle, seconds);
}
int TrackedUnlink(const char* path) {
  if (int e = FaultFor(kOpUnlink)) return e;
  return ChangingEntry(path, false, [&] { return Base().Unlink(path); });
}
int TrackedReplace(const char* from, const char* to) {
  if (int e = FaultFor(kOpReplace)) return e;
  return MovingEntry(from, to, [&] { return Base().Replace(from, to); });
}

// Entering a folder moves the current directory, as ChangeDir does.
int TrackedEnterDir(const char* path) {
  g_current_dir.Known = false;
  if (int e = FaultFor(kOpEnterDir)) return e;
  return Base().EnterDir(path);
}
int TrackedIdentify(const char* path, FileIdentity* identity) {
  if (int e = FaultFor(kOpIdentify)) return e;
  return Base().Identify(path, identity);
}
int TrackedLockFolder(const char* path, int* holder) {
  if (int e = FaultFor(kOpLockFolder)) return e;
  return Base().LockFolder(path, holder);
}
int TrackedSeek(int handle, int64_t offset, int whence, int64_t* position) {
  if (int e = FaultFor(kOpSeek)) return e;
  return Base().Seek(handle, offset, whence, position);
}
// An exchange keeps the names in each folder but changes the folders'
// stamps: each name is noted as removed and added again.
int TrackedExchange(const char* a, const char* b) {
  if (int e = FaultFor(kOpExchange)) return e;
  if (!AnyFolderIndexed()) return Base().Exchange(a, b);
  const std::string a_folder = FolderOf(a), b_folder = FolderOf(b);
  const HostFileInfo a_before = FolderState(a_folder), b_before = FolderState(b_folder);
  int error = Base().Exchange(a, b);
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
int TrackedSetOwner(int handle, uint32_t owner, uint32_t group) {
  if (int e = FaultFor(kOpSetOwner)) return e;
  return Base().SetOwner(handle, owner, group);
}
int TrackedSetMark(int handle, const char* name, const std::string& value) {
  if (int e = FaultFor(kOpSetMark)) return e;
  return Base().SetMark(handle, name, value);
}
int TrackedReadMark(int handle, const char* name, std::string* value) {
  if (int e = FaultFor(kOpReadMark)) return e;
  return Base().ReadMark(handle, name, value);
}
int TrackedLease(int handle, bool take) {
  if (int e = FaultFor(kOpLease)) return e;
  return Base().Lease(handle, take);
}
int TrackedCanExecute(const char* path) {
  if (int e = FaultFor(kOpCanExecute)) return e;
  return Base().CanExecute(path);
}

const FileOps kTrackedFileOps = {
    TrackedOpen,       TrackedRead,       TrackedWrite,     TrackedClose,     TrackedErase,
    TrackedRename,     TrackedMakeDir,    TrackedRemoveDir, TrackedChangeDir, TrackedEnterDir,
    TrackedIdentify,   TrackedLockFolder, TrackedStat,      TrackedLinkStat,  TrackedHandleStat,
    TrackedReadFolder, TrackedCurrentDir, TrackedRealPath,  TrackedCreateNew, TrackedOpenNoFollow,
    TrackedLock,       TrackedSync,       TrackedSetMode,   TrackedSetTimes,  TrackedUnlink,
    TrackedReplace,    TrackedSeek,       TrackedExchange,  TrackedSetOwner,  TrackedSetMark,
    TrackedReadMark,   TrackedLease,      TrackedCanExecute};

}  // namespace

// Every caller gets the tracking table: it counts faults, keeps the name
// indexes and the current directory current, and hands each call on to the
// installed table.
const FileOps& ActiveFileOps() { return kTrackedFileOps; }

void InstallFileOps(const FileOps* ops) {
  g_installed = ops;
  g_current_dir.Known = false;
  ForgetFolderIndexes();
}

void InjectFault(FileOpKind kind, int nth, int dos_error) {
  if (nth < 1) nth = 1;
  g_faults.push_back(ArmedFault{kind, nth, dos_error});
}

void ClearFaults() { g_faults.clear(); }

int ArmedFaultCount() { return static_cast<int>(g_faults.size()); }

void ArmFaultFromEnvironment() {
  const std::string value = GetEnvironment("HPW_TEST_FAULT");
  RemoveEnvironment("HPW_TEST_FAULT");
  if (value.empty()) return;
  int kind = -1, nth = 0, error = 0, used = 0;
  if (std::sscanf(value.c_str(), "%d,%d,%d%n", &kind, &nth, &error, &used) != 3 ||
      used != static_cast<int>(value.size()) || kind < 0 || kind >= kOpKindCount || nth < 1 ||
      error <= 0) {
    std::fprintf(stderr, "test fault: HPW_TEST_FAULT=%s is not KIND,NTH,ERROR; no fault armed\n",
                 value.c_str());
    return;
  }
  g_faults.push_back(ArmedFault{static_cast<FileOpKind>(kind), nth, error, nth, true});
}

void ForgetCurrentDirectory() { g_current_dir.Known = false; }

}  // namespace hpw
