#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/outbound_guard.h"

namespace hpw {

namespace {

// DOS refuses to write to or erase a read-only file. Root on the host may
// write anywhere, so the permission bits are read, not tried.
bool IsReadOnlyMode(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

// Where an operation finds its entry: a folder and a name in it. Outside an
// outbound folder that is the current folder and the path as it stands,
// resolved as the host resolves it. Below one it is a descriptor of the
// folder that holds the entry, reached from the outbound folder without
// following a link at any step, and the entry's own name, which the
// operation does not follow either (Guarded). The descriptor is one the
// held folders keep (below), or the place's own, closed with it.
struct EntryPlace {
  int Folder = AT_FDCWD;
  bool OwnFolder = false;
  std::string Name;
  bool Guarded = false;
  int Error = 0;      // the DOS error when the folder could not be reached
  GuardedPath Split;  // for Guarded: the outbound folder and the rest
  // The held folder the entry is looked up in; none (0, 0) where Name is
  // the whole path (outside the outbound folders, or directly in one).
  dev_t FolderDevice = 0;
  ino_t FolderInode = 0;
  bool Lookable = false;  // its looks may answer later ones (EntryLook)
  EntryPlace();
  EntryPlace(const EntryPlace&) = delete;
  EntryPlace& operator=(const EntryPlace&) = delete;
  ~EntryPlace();
};

// The folders the file table reached below the outbound folders, kept
// open between calls: a message's look, open, erase and rename in the work
// folder then cost one look at the folder's path per operation, not an
// open of the outbound folder, one of the folder beneath it and two
// closes. A held descriptor is used only after its path is seen to lead to
// it still in the operation under way (outbound_guard.h: OneOperation), one
// component at a time, none of them a link: what another program renames,
// removes or swaps for a link is met as it was before, at the next
// operation. What the process itself renames, removes or makes at or above
// a held folder, and entering a folder, lets the held ones there go; so
// does another program having run (ForgetHeldFolders).
struct HeldFolder {
  std::string Outbound;
  std::string Rest;  // below the outbound folder, "X" or "X/Y"
  int Folder = -1;
  dev_t Device = 0;
  ino_t Inode = 0;
  // The operation whose look at the path last showed this folder there;
  // it serves that operation's later calls, never a later operation's,
  // since another program may have changed the path meanwhile.
  uint64_t ConfirmedIn = 0;
  // The folder's state as that look (or a look at the descriptor since)
  // saw it, while the process has changed nothing since: what the name
  // index compares its stamp with.
  bool StateKnown = false;
  struct stat State = {};
};

// The last look at an entry: it answers the looks of the same operation
// at the same entry (a path resolved, then the entry erased or created,
// each asking whether it is there and what it is; a folder looked at by
// the name index and then stamped before a change in it) until the
// process changes something.
struct EntryLook {
  uint64_t Operation = 0;
  dev_t FolderDevice = 0;
  ino_t FolderInode = 0;
  std::string Name;
  int Flags = 0;  // as fstatat took them
  int Errno = 0;  // 0: the entry is there, as Info says
  struct stat Info = {};
};

struct HeldFolders {
  uint64_t Generation = 0;
  std::vector<HeldFolder> Folders;  // the one used last at the end
  // Let go of while a place may still use them: closed once none is alive.
  std::vector<int> Retired;
  int LivePlaces = 0;
  EntryLook Look;
};

HeldFolders g_held;

// Enough for the folders of a walk two work folders deep and the rename
// between them.
constexpr size_t kMostHeldFolders = 8;

void LetGoAt(size_t index) {
  g_held.Retired.push_back(g_held.Folders[index].Folder);
  g_held.Folders.erase(g_held.Folders.begin() + static_cast<std::ptrdiff_t>(index));
}

void LetGoOfAll() {
  while (!g_held.Folders.empty()) LetGoAt(g_held.Folders.size() - 1);
  g_held.Look = EntryLook();
}

void CloseRetired() {
  for (int folder : g_held.Retired) close(folder);
  g_held.Retired.clear();
}

void CatchUpWithForgetting() {
  if (g_held.Generation == HeldFoldersGeneration()) return;
  LetGoOfAll();
  g_held.Generation = HeldFoldersGeneration();
}

// The process is about to change an entry, a folder or a file's mode,
// owner or times: no state of a folder and no look at an entry seen before
// answers for what follows. Which folders stay held is ForgetFoldersAt's
// part.
void NoteOwnChange() {
  for (HeldFolder& held : g_held.Folders) held.StateKnown = false;
  g_held.Look = EntryLook();
}

// A folder path is held only in one spelling: no empty, "." or ".."
// component, so that a rename or removal by another spelling cannot miss it.
bool IsPlainPath(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view component = path.substr(start, slash - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool ConfirmedLately(const HeldFolder& held) { return held.ConfirmedIn == CurrentOperation(); }

int IndexOfHeld(const std::string& outbound, std::string_view rest) {
  for (size_t i = g_held.Folders.size(); i-- > 0;) {
    const HeldFolder& held = g_held.Folders[i];
    if (held.Rest == rest && held.Outbound == outbound) return static_cast<int>(i);
  }
  return -1;
}

// Moves the held folder at index to the end, as the one used last.
HeldFolder& UsedLast(int index) {
  HeldFolder held = std::move(g_held.Folders[static_cast<size_t>(index)]);
  g_held.Folders.erase(g_held.Folders.begin() + index);
  g_held.Folders.push_back(std::move(held));
  return g_held.Folders.back();
}

void Hold(const std::string& outbound, std::string_view rest, int folder, const struct stat& info,
          bool confirmed) {
  if (g_held.Folders.size() >= kMostHeldFolders) LetGoAt(0);
  HeldFolder held{outbound, std::string(rest), folder, info.st_dev, info.st_ino};
  held.ConfirmedIn = confirmed ? CurrentOperation() : 0;
  held.StateKnown = true;
  held.State = info;
  g_held.Folders.push_back(std::move(held));
}

// Where a folder below the outbound folder is looked up: its own name in
// the folder above it, or, directly below the outbound folder, its whole
// path (links on the way to the outbound folder followed, as anywhere).
struct FolderStep {
  int Above = AT_FDCWD;
  std::string Name;
};

int HeldFolderAt(const std::string& outbound, std::string_view rest);

bool StepTo(const std::string& outbound, std::string_view rest, FolderStep* step) {
  const size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) {
    step->Name = outbound + "/" + std::string(rest);
    return true;
  }
  step->Above = HeldFolderAt(outbound, rest.substr(0, slash));
  step->Name = std::string(rest.substr(slash + 1));
  return step->Above >= 0;
}

// The descriptor of the folder at outbound/rest (a plain path), held, and
// the path seen to lead to it in this operation without a link; -1 with
// errno set when it does not (ELOOP for a link on the way). The held
// folder is the last of g_held.Folders then.
int HeldFolderAt(const std::string& outbound, std::string_view rest) {
  const int lately = IndexOfHeld(outbound, rest);
  if (lately >= 0 && ConfirmedLately(g_held.Folders[static_cast<size_t>(lately)])) {
    return UsedLast(lately).Folder;
  }
  FolderStep step;
  if (!StepTo(outbound, rest, &step)) return -1;
  struct stat info;
  if (fstatat(step.Above, step.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  const int index = IndexOfHeld(outbound, rest);
  if (index >= 0) {
    const HeldFolder& held = g_held.Folders[static_cast<size_t>(index)];
    if (held.Device == info.st_dev && held.Inode == info.st_ino) {
      HeldFolder& used = UsedLast(index);
      used.ConfirmedIn = CurrentOperation();
      used.StateKnown = true;
      used.State = info;
      return used.Folder;
    }
    LetGoAt(static_cast<size_t>(index));
  }
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  const int folder =
      openat(step.Above, step.Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return -1;
  // Held as what was opened, which another program may have put there
  // after the look: only when it is the folder looked at does the look
  // confirm it, else the next call looks again. The descriptor keeps its
  // inode from being reused meanwhile.
  struct stat opened;
  if (fstat(folder, &opened) != 0) {
    const int error = errno;
    close(folder);
    errno = error;
    return -1;
  }
  Hold(outbound, rest, folder, opened,
       opened.st_dev == info.st_dev && opened.st_ino == info.st_ino);
  return folder;
}

// The state of the held folder at outbound/rest as this operation knows
// it: from its look at the path, else from the descriptor once the path
// is seen to lead to it. False (errno set) when the path does not lead to
// a folder now; the caller then looks at the path as it is.
bool HeldFolderState(const std::string& outbound, std::string_view rest, struct stat* info) {
  const int folder = HeldFolderAt(outbound, rest);
  if (folder < 0) return false;
  HeldFolder& held = g_held.Folders.back();
  if (!held.StateKnown) {
    if (fstat(folder, &held.State) != 0) return false;
    held.StateKnown = true;
  }
  *info = held.State;
  return true;
}

EntryPlace::EntryPlace() {
  BeginOperation();
  ++g_held.LivePlaces;
}

EntryPlace::~EntryPlace() {
  if (OwnFolder) close(Folder);
  if (--g_held.LivePlaces == 0) CloseRetired();
  EndOperation();
}

bool IsAtOrBelow(const std::string& path, std::string_view top) {
  return path.compare(0, top.size(), top) == 0 &&
         (path.size() == top.size() || path[top.size()] == '/');
}

// The process itself renamed, removed or made the entry at host_path: the
// held folders at it or below it go. Outside the outbound folders, and by a
// spelling not held, every one of them goes.
void ForgetFoldersAt(const char* host_path) {
  const GuardedPath split = SplitGuardedPath(host_path);
  const std::string_view path = host_path;
  const bool plain = split.Guarded
                         ? IsPlainPath(split.Rest)
                         : path.size() > 1 && path[0] == '/' && IsPlainPath(path.substr(1));
  if (!plain) {
    LetGoOfAll();
    return;
  }
  for (size_t i = g_held.Folders.size(); i-- > 0;) {
    const HeldFolder& held = g_held.Folders[i];
    const bool gone = split.Guarded
                          ? held.Outbound == split.Outbound && IsAtOrBelow(held.Rest, split.Rest)
                          : IsAtOrBelow(held.Outbound, path);
    if (gone) LetGoAt(i);
  }
}

// A link met below an outbound folder is refused with an error of its own,
// so that the walk can tell it from a set-up mistake; an escape from the
// folder (RESOLVE_BENEATH) the same way.
int GuardedError(int host_errno, bool guarded) {
  if (guarded && (host_errno == ELOOP || host_errno == EXDEV)) return kDosLinkRefused;
  return DosErrorFromErrno(host_errno);
}

// The folder path below the outbound folder, one component at a time,
// none of them a link: for hosts without openat2.
int OpenFolderStepByStep(int outbound, const std::string& path) {
  int folder = fcntl(outbound, F_DUPFD_CLOEXEC, 0);
  size_t start = 0;
  while (folder >= 0 && start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string component = path.substr(start, slash - start);
    start = slash + 1;
    if (component.empty() || component == ".") continue;
    int next = -1;
    if (component == "..") {
      errno = EXDEV;
    } else {
      next = openat(folder, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // O_PATH with O_NOFOLLOW opens a link itself; O_DIRECTORY then refuses it.
      struct stat info;
      if (next < 0 && errno == ENOTDIR &&
          fstatat(folder, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        errno = ELOOP;
      }
    }
    const int error = errno;
    close(folder);
    errno = error;
    folder = next;
  }
  return folder;
}

int OpenFolderBeneath(int outbound, const std::string& path) {
  open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  const long folder = syscall(SYS_openat2, outbound, path.c_str(), &how, sizeof how);
  if (folder < 0 && errno == ENOSYS) return OpenFolderStepByStep(outbound, path);
  return static_cast<int>(folder);
}

// The entry's folder by its whole path in one call, refusing a link at any
// step: the drive folders are canonical, so a link met there lies at or
// below the outbound folder. -1 with ELOOP when one was met (the outbound
// folder itself may be a link, which the caller then resolves), ENOSYS
// where the host has no openat2.
int OpenFolderWithoutLinks(const std::string& path) {
  open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// The entry's folder from a descriptor of the outbound folder, which is
// reached as any folder is, links on the way to it followed.
int OpenFolderFromOutbound(const GuardedPath& split, size_t slash) {
  const int outbound = open(split.Outbound.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (outbound < 0 || slash == std::string::npos) return outbound;
  const int folder = OpenFolderBeneath(outbound, split.Rest.substr(0, slash));
  const int error = errno;
  close(outbound);
  errno = error;
  return folder;
}

void PlaceEntry(const char* path, EntryPlace* place) {
  place->Split = SplitGuardedPath(path);
  if (!place->Split.Guarded) {
    place->Name = path;
    place->Lookable = true;
    return;
  }
  CatchUpWithForgetting();
  place->Guarded = true;
  const std::string& outbound_path = place->Split.Outbound;
  const std::string& rest = place->Split.Rest;
  const size_t slash = rest.rfind('/');
  if (slash == std::string::npos) {
    // Directly in the outbound folder: its path, the entry itself not
    // followed by the operation.
    place->Name = path;
    place->Lookable = true;
    return;
  }
  place->Name = rest.substr(slash + 1);
  const std::string_view folder_path = std::string_view(rest).substr(0, slash);
  int folder = -1;
  if (IsPlainPath(folder_path)) {
    folder = HeldFolderAt(outbound_path, folder_path);
    if (folder >= 0) {
      place->FolderDevice = g_held.Folders.back().Device;
      place->FolderInode = g_held.Folders.back().Inode;
      place->Lookable = true;
    }
  } else {
    folder = OpenFolderWithoutLinks(outbound_path + "/" + std::string(folder_path));
    if (folder < 0 && (errno == ELOOP || errno == ENOSYS)) {
      folder = OpenFolderFromOutbound(place->Split, slash);
    }
    place->OwnFolder = folder >= 0;
  }
  if (folder < 0) {
    const int error = errno;
    place->Error =
        error == ENOENT || error == ENOTDIR ? kDosPathNotFound : GuardedError(error, true);
    errno = error == EXDEV ? ELOOP : error;
    return;
  }
  place->Folder = folder;
}

// How a stat of the entry treats a link that is the entry: followed where
// the path is outside an outbound folder and the caller asked to follow.
int StatFlags(const EntryPlace& place, bool follow) {
  return follow && !place.Guarded ? 0 : AT_SYMLINK_NOFOLLOW;
}

// Looks at the entry (fstatat with flags): 0, or -1 with errno set. The
// operation's last look at the same entry answers, while the process has
// changed nothing since (NoteOwnChange): what is there or not there a
// moment ago in one operation may change right after either look alike,
// and the change itself (an open that does not follow, a rename that never
// replaces) meets what is there then.
int LookAt(const EntryPlace& place, int flags, struct stat* info) {
  EntryLook& look = g_held.Look;
  if (place.Lookable && look.Operation == CurrentOperation() &&
      look.FolderDevice == place.FolderDevice && look.FolderInode == place.FolderInode &&
      look.Flags == flags && look.Name == place.Name) {
    if (look.Errno != 0) {
      errno = look.Errno;
      return -1;
    }
    *info = look.Info;
    return 0;
  }
  const int result = fstatat(place.Folder, place.Name.c_str(), info, flags);
  const int error = errno;
  if (place.Lookable && (result == 0 || error == ENOENT)) {
    look = EntryLook{CurrentOperation(),
                     place.FolderDevice,
                     place.FolderInode,
                     place.Name,
                     flags,
                     result == 0 ? 0 : error,
                     {}};
    if (result == 0) look.Info = *info;
  }
  errno = error;
  return result;
}

// A look at the entry itself, never following it.
int LookAtEntry(const EntryPlace& place, struct stat* info) {
  return LookAt(place, AT_SYMLINK_NOFOLLOW, info);
}

// A stat of the entry as StatFlags says.
int StatEntry(const EntryPlace& place, bool follow, struct stat* info) {
  return LookAt(place, StatFlags(place, follow), info);
}

int NoFollowFlag(const EntryPlace& place) { return place.Guarded ? O_NOFOLLOW : 0; }

bool IsReadOnlyFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && IsReadOnlyMode(info);
}

// What DOS opens: a read takes a regular file only, a write a regular file
// or a device (/dev/null); a folder is access denied.
int RefusalOf(const struct stat& info, OpenIntent intent) {
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return kDosAccessDenied;
  }
  if (S_ISREG(info.st_mode) || intent == kOpenReadStream) return kDosOk;
  if (intent != kOpenRead && S_ISCHR(info.st_mode)) return kDosOk;
  errno = EINVAL;
  return kDosNotRegularFile;
}

int DosErrorOfOpen(int host_errno) {
  switch (host_errno) {
    case EWOULDBLOCK: return kDosLockViolation;  // another program's lease
    case ENXIO: return kDosNotRegularFile;       // a pipe nobody reads, a socket
    default: return DosErrorFromErrno(host_errno);
  }
}

int OpenError(int host_errno, const EntryPlace& place) {
  if (place.Guarded && host_errno == ELOOP) return kDosLinkRefused;
  return DosErrorOfOpen(host_errno);
}

// Opened without waiting, and looked at (fstat) before a byte is read: a
// pipe planted under a file's name neither stops the open nor is read.
int OpenForReading(const EntryPlace& place, int* handle) {
  int fd = openat(place.Folder, place.Name.c_str(),
                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | NoFollowFlag(place));
  if (fd < 0) return OpenError(errno, place);
  struct stat info;
  int error = fstat(fd, &info) == 0 ? RefusalOf(info, kOpenRead) : DosErrorFromErrno(errno);
  if (error != kDosOk) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return error;
  }
  *handle = fd;
  return kDosOk;
}

// A file made anew where no entry is: it cannot be anything but a regular
// file this process made, so there is nothing to look at first. false when
// an entry is there (or the host made none), for the open that looks.
bool CreatedAnew(const EntryPlace& place, int* handle, int* error) {
  NoteOwnChange();
  const int fd = openat(place.Folder, place.Name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *handle = fd;
    *error = kDosOk;
    return true;
  }
  if (errno == EEXIST) return false;
  *error = OpenError(errno, place);
  return true;
}

int PosixOpen(const char* path, OpenIntent intent, int* handle) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  if (intent == kOpenRead) return OpenForReading(place, handle);
  if (int error = kDosOk; intent == kOpenCreate && CreatedAnew(place, handle, &error)) return error;
  // One look at the entry answers the questions DOS asks before an open.
  struct stat info;
  const bool exists = StatEntry(place, true, &info) == 0;
  if (exists && S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return kDosLinkRefused;
  }
  if (exists) {
    if (int error = RefusalOf(info, intent)) return error;
  }
  int flags = O_CLOEXEC | NoFollowFlag(place);
  switch (intent) {
    case kOpenRead:
    case kOpenReadStream: flags |= O_RDONLY; break;
    case kOpenCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK; break;
    case kOpenAppend: flags |= O_WRONLY | O_APPEND | O_NONBLOCK; break;
  }
  if (intent != kOpenReadStream && exists && IsReadOnlyMode(info)) {
    errno = EACCES;
    return kDosAccessDenied;
  }
  if (intent != kOpenReadStream) NoteOwnChange();
  int fd = openat(place.Folder, place.Name.c_str(), flags, 0666);
  if (fd < 0) return OpenError(errno, place);
  // A device is written as the host writes it, waiting when it must.
  if (exists && S_ISCHR(info.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = fd;
  return kDosOk;
}

// Only a read that hands back no byte is the end of the file: a failing
// device is its own error, so that no caller takes a bad disk for an empty
// file.
int DosErrorOfRead(int host_errno) {
  switch (host_errno) {
    case EBADF: return kDosFileNotOpen;
    case EISDIR: return kDosAccessDenied;
    default: return kDosReadFault;  // EIO, and what else a device answers
  }
}

int PosixRead(int handle, void* buffer, size_t size, size_t* got) {
  ssize_t n;
  do {
    n = read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorOfRead(errno);
  *got = static_cast<size_t>(n);
  return kDosOk;
}

int PosixWrite(int handle, const void* buffer, size_t size) {
  g_held.Look.Operation = 0;  // a file looked at may be this one, now longer
  const char* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = write(handle, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kDosWriteError;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return kDosOk;
}

int PosixClose(int handle) { return close(handle) == 0 ? kDosOk : kDosWriteError; }

int PosixDosErase(const char* path) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  struct stat info;
  if (LookAtEntry(place, &info) != 0) return DosErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return kDosAccessDenied;
  // A link is judged by what it points to, except below an outbound
  // folder, where it is never followed; any other entry by itself.
  const bool read_only =
      S_ISLNK(info.st_mode) && !place.Guarded ? IsReadOnlyFile(path) : IsReadOnlyMode(info);
  if (read_only) return kDosAccessDenied;
  NoteOwnChange();
  return unlinkat(place.Folder, place.Name.c_str(), 0) == 0 ? kDosOk : DosErrorFromErrno(errno);
}

// DOS never renames over an existing entry, and a missing source is file
// not found even where the target exists. The host's rename that never
// replaces says both in one call (a missing source before an existing
// target); where the file system cannot do it, the target is looked at
// first, and the source only when the target exists.
int RenameLookingFirst(const EntryPlace& source, const EntryPlace& target) {
  struct stat info;
  if (LookAtEntry(target, &info) == 0) {
    return LookAtEntry(source, &info) == 0 ? kDosAccessDenied : DosErrorFromErrno(errno);
  }
  NoteOwnChange();
  if (renameat(source.Folder, source.Name.c_str(), target.Folder, target.Name.c_str()) != 0) {
    return DosErrorFromErrno(errno);
  }
  return kDosOk;
}

int RenameNeverReplacing(const EntryPlace& source, const EntryPlace& target) {
  NoteOwnChange();
  if (renameat2(source.Folder, source.Name.c_str(), target.Folder, target.Name.c_str(),
                RENAME_NOREPLACE) == 0) {
    return kDosOk;
  }
  if (errno == EEXIST) return kDosAccessDenied;
  // EINVAL: no such rename on this file system, or a folder into itself,
  // which the plain rename answers as before.
  if (errno == EINVAL) return RenameLookingFirst(source, target);
  return DosErrorFromErrno(errno);
}

// Every rename of the table: both entries placed, the rename run between
// the places, and the held folders at or below either name let go once it
// moved something.
template <typename Rename>
int RenameAtPlaces(const char* from, const char* to, Rename rename) {
  EntryPlace source, target;
  PlaceEntry(from, &source);
  if (source.Error != 0) return source.Error;
  PlaceEntry(to, &target);
  if (target.Error != 0) return target.Error;
  const int error = rename(source, target);
  if (error != kDosOk) return error;
  ForgetFoldersAt(from);
  ForgetFoldersAt(to);
  return kDosOk;
}

int PosixDosRename(const char* from, const char* to) {
  return RenameAtPlaces(from, to, RenameNeverReplacing);
}

int PosixMakeDir(const char* path) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  NoteOwnChange();
  if (mkdirat(place.Folder, place.Name.c_str(), 0777) != 0) {
    return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
  }
  ForgetFoldersAt(path);
  return kDosOk;
}

int PosixRemoveDir(const char* path) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  NoteOwnChange();
  if (unlinkat(place.Folder, place.Name.c_str(), AT_REMOVEDIR) != 0) {
    return errno == ENOENT ? kDosPathNotFound : GuardedError(errno, place.Guarded);
  }
  ForgetFoldersAt(path);
  return kDosOk;
}

// Below an outbound folder the folder is opened without following a link
// and entered by its descriptor. Entering a folder lets go of the folders
// held before.
int ChangeToFolder(const EntryPlace& place) {
  const int fd =
      openat(place.Folder, place.Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (fd < 0) {
    return fstatat(place.Folder, place.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISLNK(info.st_mode)
               ? (place.Guarded ? kDosLinkRefused : kDosAccessDenied)
               : kDosPathNotFound;
  }
  const int result = fchdir(fd) == 0 ? kDosOk : kDosPathNotFound;
  close(fd);
  return result;
}

// The place of a folder to enter, the held folders let go first.
void PlaceFolderToEnter(const char* path, EntryPlace* place) {
  LetGoOfAll();
  PlaceEntry(path, place);
}

int PosixChangeDir(const char* path) {
  EntryPlace place;
  PlaceFolderToEnter(path, &place);
  if (place.Error != 0) return place.Error;
  if (place.Guarded) return ChangeToFolder(place);
  if (chdir(path) == 0) return kDosOk;
  return kDosPathNotFound;
}

// O_NOFOLLOW makes a link as the last component fail to open; a link
// further up the path was already resolved by the caller's lookup, except
// below an outbound folder, where none is followed.
int PosixEnterDir(const char* path) {
  EntryPlace place;
  PlaceFolderToEnter(path, &place);
  if (place.Error != 0) return place.Error;
  return ChangeToFolder(place);
}

int PosixIdentify(const char* path, FileIdentity* identity) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  struct stat info;
  if (LookAtEntry(place, &info) != 0) return DosErrorFromErrno(errno);
  identity->Device = static_cast<uint64_t>(info.st_dev);
  identity->Inode = static_cast<uint64_t>(info.st_ino);
  identity->Size = static_cast<int64_t>(info.st_size);
  identity->ModifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  identity->ModifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
  identity->IsLink = S_ISLNK(info.st_mode);
  return kDosOk;
}

// The process holding a flock on the folder, from /proc/locks; 0 when it
// cannot be told (no /proc, or the lock went meanwhile).
int FlockHolder(const struct stat& folder) {
  FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return 0;
  char line[256];
  int holder = 0;
  while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16], mode[16], access[16];
    int pid = 0;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    if (std::strstr(line, "->") != nullptr) continue;  // a waiter, not the holder
    if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%llu", kind, mode, access, &pid,
                    &major_number, &minor_number, &inode) != 7) {
      continue;
    }
    if (std::strcmp(kind, "FLOCK") == 0 &&
        inode == static_cast<unsigned long long>(folder.st_ino) &&
        major_number == major(folder.st_dev) && minor_number == minor(folder.st_dev)) {
      holder = pid;
    }
  }
  std::fclose(locks);
  return holder;
}

// The descriptor is left open on purpose: the lock lasts until the process
// ends, however it ends, and is never inherited by the programs it starts.
int PosixLockFolder(const char* path, int* holder) {
  *holder = 0;
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  int fd = openat(place.Folder, place.Name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | NoFollowFlag(place));
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound
                                               : GuardedError(errno, place.Guarded);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return kDosOk;
  const int error = errno;
  struct stat info;
  if (error == EWOULDBLOCK && fstat(fd, &info) == 0) *holder = FlockHolder(info);
  close(fd);
  return error == EWOULDBLOCK ? kDosLockViolation : DosErrorFromErrno(error);
}

HostFileInfo InfoFrom(const struct stat& st) {
  HostFileInfo info;
  info.IsDirectory = S_ISDIR(st.st_mode);
  info.IsRegular = S_ISREG(st.st_mode);
  info.IsLink = S_ISLNK(st.st_mode);
  info.Mode = st.st_mode & 07777;
  info.Size = static_cast<uint64_t>(st.st_size);
  info.ModifiedSeconds = st.st_mtim.tv_sec;
  info.Device = st.st_dev;
  info.Inode = st.st_ino;
  info.ModifiedNs = st.st_mtim.tv_sec * int64_t{1000000000} + st.st_mtim.tv_nsec;
  info.ChangedNs = st.st_ctim.tv_sec * int64_t{1000000000} + st.st_ctim.tv_nsec;
  info.Owner = st.st_uid;
  info.Group = st.st_gid;
  return info;
}

// A held folder's own path is answered as the operation knows the folder
// (HeldFolderState), which is how the name index's stamps and a path's
// look at its folder cost no call beside the look that confirms it.
bool HeldFolderNamed(const char* path, struct stat* st) {
  const GuardedPath split = SplitGuardedPath(path);
  if (!split.Guarded || !IsPlainPath(split.Rest)) return false;
  CatchUpWithForgetting();
  return IndexOfHeld(split.Outbound, split.Rest) >= 0 &&
         HeldFolderState(split.Outbound, split.Rest, st);
}

int StatOf(const char* path, bool follow, HostFileInfo* info) {
  EntryPlace place;
  struct stat st;
  if (HeldFolderNamed(path, &st)) {
    *info = InfoFrom(st);
    return kDosOk;
  }
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  if (StatEntry(place, follow, &st) != 0) return DosErrorFromErrno(errno);
  *info = InfoFrom(st);
  return kDosOk;
}

int PosixStat(const char* path, HostFileInfo* info) { return StatOf(path, true, info); }

int PosixLinkStat(const char* path, HostFileInfo* info) { return StatOf(path, false, info); }

int PosixHandleStat(int handle, HostFileInfo* info) {
  struct stat st;
  if (fstat(handle, &st) != 0) return DosErrorFromErrno(errno);
  *info = InfoFrom(st);
  return kDosOk;
}

int PosixReadFolder(const char* path, std::vector<std::string>* names) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  const int fd = openat(place.Folder, place.Name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | NoFollowFlag(place));
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    if (fd >= 0) close(fd);
    return error == ENOENT || error == ENOTDIR ? kDosPathNotFound
                                               : GuardedError(error, place.Guarded);
  }
  names->clear();
  errno = 0;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names->emplace_back(name);
  }
  const int error = errno;
  closedir(dir);
  return error == 0 ? kDosOk : DosErrorFromErrno(error);
}

int PosixCurrentDir(std::string* path) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return DosErrorFromErrno(errno);
  *path = buffer;
  return kDosOk;
}

int PosixRealPath(const char* path, std::string* canonical) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  char resolved[PATH_MAX];
  if (!place.Guarded) {
    if (realpath(path, resolved) == nullptr) return DosErrorFromErrno(errno);
    *canonical = resolved;
    return kDosOk;
  }
  // Below an outbound folder nothing is a link, so the path is canonical
  // once the outbound folder's own path is.
  struct stat info;
  if (LookAtEntry(place, &info) != 0) return DosErrorFromErrno(errno);
  if (S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return kDosLinkRefused;
  }
  if (realpath(place.Split.Outbound.c_str(), resolved) == nullptr) return DosErrorFromErrno(errno);
  *canonical = std::string(resolved) + "/" + place.Split.Rest;
  return kDosOk;
}

int PosixCreateNew(const char* path, bool owner_only, int* handle) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  NoteOwnChange();
  int fd = openat(place.Folder, place.Name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (fd < 0) return errno == EEXIST ? kDosFileExists : GuardedError(errno, place.Guarded);
  *handle = fd;
  return kDosOk;
}

int PosixCreateUnnamed(const char* path, int* handle) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  // The folder that is to hold the file. Where the place is a path, not
  // a folder (outside the outbound folders, or directly in one), it is the
  // folder part of that path, never the current folder.
  std::string folder = ".";
  if (place.Folder == AT_FDCWD) {
    const size_t slash = place.Name.rfind('/');
    if (place.Guarded) {
      folder = place.Split.Outbound;
    } else if (slash != std::string::npos) {
      folder = slash == 0 ? "/" : place.Name.substr(0, slash);
    }
  }
  NoteOwnChange();
  int fd = openat(place.Folder, folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return GuardedError(errno, place.Guarded);
  *handle = fd;
  return kDosOk;
}

int PosixLinkOpen(int handle, const char* path) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  // Through the descriptor itself where the process may (it needs the
  // right to search any folder), else through its name in /proc.
  NoteOwnChange();
  if (linkat(handle, "", place.Folder, place.Name.c_str(), AT_EMPTY_PATH) == 0) return kDosOk;
  if (errno == EEXIST) return kDosFileExists;
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  if (linkat(AT_FDCWD, self.c_str(), place.Folder, place.Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return kDosOk;
  return errno == EEXIST ? kDosFileExists : GuardedError(errno, place.Guarded);
}

int PosixOpenNoFollow(const char* path, int* handle) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  // Not blocking: a pipe planted under the name must not stop the caller.
  int fd = openat(place.Folder, place.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  *handle = fd;
  return kDosOk;
}

int PosixLock(int handle) {
  return flock(handle, LOCK_EX | LOCK_NB) == 0 ? kDosOk : kDosAccessDenied;
}

int PosixSync(int handle) { return fsync(handle) == 0 ? kDosOk : kDosWriteError; }

int PosixSetMode(int handle, uint32_t mode) {
  NoteOwnChange();
  return fchmod(handle, static_cast<mode_t>(mode)) == 0 ? kDosOk : DosErrorFromErrno(errno);
}

int PosixSetTimes(int handle, int64_t seconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  NoteOwnChange();
  return futimens(handle, times) == 0 ? kDosOk : DosErrorFromErrno(errno);
}

int PosixUnlink(const char* path) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  NoteOwnChange();
  return unlinkat(place.Folder, place.Name.c_str(), 0) == 0 ? kDosOk : DosErrorFromErrno(errno);
}

// The host's rename (with flags as renameat2 takes them).
int RenameBetween(const char* from, const char* to, unsigned flags) {
  return RenameAtPlaces(from, to, [flags](const EntryPlace& source, const EntryPlace& target) {
    NoteOwnChange();
    return renameat2(source.Folder, source.Name.c_str(), target.Folder, target.Name.c_str(),
                     flags) == 0
               ? kDosOk
               : DosErrorFromErrno(errno);
  });
}

int PosixReplace(const char* from, const char* to) { return RenameBetween(from, to, 0); }

int PosixSeek(int handle, int64_t offset, int whence, int64_t* position) {
  off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) return errno == EINVAL ? kDosReadPastEnd : DosErrorFromErrno(errno);
  *position = at;
  return kDosOk;
}

int PosixExchange(const char* a, const char* b) { return RenameBetween(a, b, RENAME_EXCHANGE); }

int PosixSetOwner(int handle, uint32_t owner, uint32_t group) {
  NoteOwnChange();
  if (fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0) return kDosOk;
  return DosErrorFromErrno(errno);
}

int PosixSetMark(int handle, const char* name, const std::string& value) {
  NoteOwnChange();
  if (fsetxattr(handle, name, value.data(), value.size(), 0) == 0) return kDosOk;
  return DosErrorFromErrno(errno);
}

int PosixReadMark(int handle, const char* name, std::string* value) {
  char buffer[256];  // every mark written here is short; a longer one is not ours
  ssize_t got = fgetxattr(handle, name, buffer, sizeof buffer);
  if (got < 0) return errno == ENODATA ? kDosFileNotFound : DosErrorFromErrno(errno);
  value->assign(buffer, static_cast<size_t>(got));
  return kDosOk;
}

// Why a write lease was refused (errno as the refusal set it): a read
// lease is refused only while the file is open for writing, so a read
// lease asks which of the two the other openers do. It is only the
// question and is given up at once.
int RefusalOfWriteLease(int handle) {
  const int refused = errno;
  int answer = kDosSharingViolation;
  if (fcntl(handle, F_SETLEASE, F_RDLCK) != 0) {
    answer = kDosLockViolation;
  } else if (fcntl(handle, F_SETLEASE, F_UNLCK) != 0) {
    // The host keeps it: it ends with the handle, which a caller told of
    // other openers closes (file_ops.h), and until then it only keeps
    // another program's open for writing waiting for the host to break
    // it. The answer stays what it is.
  }
  errno = refused;
  return answer;
}

int PosixLease(int handle, bool take) {
  if (!take) return fcntl(handle, F_SETLEASE, F_UNLCK) == 0 ? kDosOk : DosErrorFromErrno(errno);
  // A lease broken by someone opening the file would send SIGIO, which
  // ends a process by default.
  std::signal(SIGIO, SIG_IGN);
  if (fcntl(handle, F_SETLEASE, F_WRLCK) == 0) return kDosOk;
  if (errno != EAGAIN && errno != EBUSY) return DosErrorFromErrno(errno);
  return RefusalOfWriteLease(handle);
}

int PosixCanExecute(const char* path) {
  EntryPlace place;
  PlaceEntry(path, &place);
  if (place.Error != 0) return place.Error;
  if (place.Guarded) {
    struct stat info;
    if (LookAtEntry(place, &info) != 0) return DosErrorFromErrno(errno);
    if (S_ISLNK(info.st_mode)) return kDosLinkRefused;
  }
  return faccessat(place.Folder, place.Name.c_str(), X_OK, 0) == 0 ? kDosOk
                                                                   : DosErrorFromErrno(errno);
}

const FileOps kPosixFileOps = {
    .Open = PosixOpen,
    .Read = PosixRead,
    .Write = PosixWrite,
    .Close = PosixClose,
    .DosErase = PosixDosErase,
    .DosRename = PosixDosRename,
    .MakeDir = PosixMakeDir,
    .RemoveDir = PosixRemoveDir,
    .ChangeDir = PosixChangeDir,
    .EnterDir = PosixEnterDir,
    .Identify = PosixIdentify,
    .LockFolder = PosixLockFolder,
    .Stat = PosixStat,
    .LinkStat = PosixLinkStat,
    .HandleStat = PosixHandleStat,
    .ReadFolder = PosixReadFolder,
    .CurrentDir = PosixCurrentDir,
    .RealPath = PosixRealPath,
    .CreateNew = PosixCreateNew,
    .CreateUnnamed = PosixCreateUnnamed,
    .LinkOpen = PosixLinkOpen,
    .OpenNoFollow = PosixOpenNoFollow,
    .Lock = PosixLock,
    .Sync = PosixSync,
    .SetMode = PosixSetMode,
    .SetTimes = PosixSetTimes,
    .Unlink = PosixUnlink,
    .Replace = PosixReplace,
    .Seek = PosixSeek,
    .Exchange = PosixExchange,
    .SetOwner = PosixSetOwner,
    .SetMark = PosixSetMark,
    .ReadMark = PosixReadMark,
    .Lease = PosixLease,
    .CanExecute = PosixCanExecute,
};

}  // namespace

const FileOps& PosixFileOps() { return kPosixFileOps; }

}  // namespace hpw
