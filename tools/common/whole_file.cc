// Reading a host file whole, and replacing one in a single step.
#include <cerrno>
#include <cstdlib>

#include "archive_tool.h"
#include "bundle_swap.h"
#include "handoff/archiver_handoff.h"
#include "host_file.h"
#include "platform/dos_error.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"

namespace hpw::tool {
namespace {

// The new archive is written under one fixed DOS name in the archive's
// folder, HPWPACK.$$$, so that what an archiver killed mid-write leaves
// behind goes away: in a work folder it is erased with the folder, and
// beside a bundle in the outbound folder the next re-pack there clears it.
// The writer marks the file as ours and holds a lock on it from its
// creation until it has taken the archive's place; a marked file of that
// name that nobody holds locked is left from a killed run. Any other file
// of that name is not ours and is left alone: another name is used.
std::string TempNameFor(const std::string& host_target) {
  return HostFolderOf(host_target) + "/HPWPACK.$$$";
}

enum class StaleTemp { kNone, kCleared, kNotOurs };

const FileOps& Ops() { return ActiveFileOps(); }

StaleTemp ClearStaleTemp(const std::string& temp) {
  int stale = -1;
  int error = Ops().OpenNoFollow(temp.c_str(), &stale);
  if (error != kDosOk) return error == kDosFileNotFound ? StaleTemp::kNone : StaleTemp::kNotOurs;
  // Removed while locked, so no other archiver can start on it meanwhile.
  bool ours = Ops().Lock(stale) == kDosOk && IsMarkedOurTemporary(stale);
  bool cleared = ours && Ops().Unlink(temp.c_str()) == kDosOk;
  Ops().Close(stale);
  return cleared ? StaleTemp::kCleared : StaleTemp::kNotOurs;
}

int LockedTemp(int fd, const std::string& temp, std::string* why) {
  if (Ops().Lock(fd) != kDosOk) {
    *why = "cannot lock " + temp + ": " + ErrnoText(errno);
    Ops().Close(fd);
    Ops().Unlink(temp.c_str());
    return -1;
  }
  MarkAsOurTemporary(fd);  // without a mark a stale one is only never cleared
  return fd;
}

int CreateTempFor(const std::string& host_target, std::string* temp, std::string* why) {
  *temp = TempNameFor(host_target);
  if (ClearStaleTemp(*temp) != StaleTemp::kNotOurs) {
    // Exclusive and not through a link: a planted symbolic link is not
    // followed.
    int fd = -1;
    int error = Ops().CreateNew(temp->c_str(), true, &fd);
    if (error == kDosOk) return LockedTemp(fd, *temp, why);
    if (error != kDosFileExists) {
      *why = "cannot create " + *temp + ": " + ErrnoText(errno);
      return -1;
    }
  }
  int fd = MakeTempBeside(host_target, temp, why);
  return fd < 0 ? -1 : LockedTemp(fd, *temp, why);
}

// True when path still names the file open as fd.
bool StillNames(const std::string& path, int fd) {
  HostFileInfo open_file, named;
  return Ops().HandleStat(fd, &open_file) == kDosOk &&
         Ops().LinkStat(path.c_str(), &named) == kDosOk && open_file.Device == named.Device &&
         open_file.Inode == named.Inode;
}

// An archive being replaced keeps its owner, group and permissions where
// the process may set them (root may; a user's own files stay the user's);
// a new one gets the usual.
bool TakeOverAttributes(int fd, const std::string& host_target) {
  HostFileInfo target;
  if (Ops().Stat(host_target.c_str(), &target) != kDosOk)
    return Ops().SetMode(fd, NewFileMode()) == kDosOk;
  if (Ops().SetOwner(fd, target.Owner, target.Group) != kDosOk && errno != EPERM) return false;
  return Ops().SetMode(fd, target.Mode) == kDosOk;
}

// Tells the walk which file now stands as the bundle, when it asked. It
// is written before the new file takes the bundle's place and removed
// again when that fails: a report of a file that is not in place makes
// the walk only handle the bundle once more, never take it as handled.
bool ReportNewBundle(int fd, std::string* report_path, std::string* why) {
  const char* path = std::getenv(handoff::kNewBundleVariable);
  if (path == nullptr) return true;
  HostFileInfo info;
  if (Ops().HandleStat(fd, &info) != kDosOk) {
    *why = "cannot read the new archive's identity: " + ErrnoText(errno);
    return false;
  }
  // Made anew, never written through a planted link; the walk removed any
  // earlier report, one there now is not this re-pack's.
  int out = -1;
  int error = Ops().CreateNew(path, false, &out);
  if (error == kDosFileExists && Ops().Unlink(path) == kDosOk) {
    error = Ops().CreateNew(path, false, &out);
  }
  bool ok = error == kDosOk && WriteAll(out, IdentityText(IdentityOfInfo(info)) + "\r\n");
  if (error == kDosOk && Ops().Close(out) != kDosOk) ok = false;
  if (!ok) {
    *why = std::string("cannot write ") + path + ": " + ErrnoText(errno);
    if (error == kDosOk) Ops().Unlink(path);
    return false;
  }
  *report_path = path;
  return true;
}

bool PutInPlace(const std::string& temp, const std::string& host_target, std::string* why) {
  const ExpectedBundle expected = ExpectedBundleFromEnvironment();
  if (!expected.Given) {
    if (Ops().Replace(temp.c_str(), host_target.c_str()) == kDosOk) return true;
    *why = "cannot rename " + temp + " to " + host_target + ": " + ErrnoText(errno);
    return false;
  }
  if (!expected.Identity) {
    *why =
        std::string("the bundle named by ") + handoff::kBundleIdentityVariable + " is no identity";
    return false;
  }
  return SwapInForExpected(temp, host_target, *expected.Identity, why);
}

}  // namespace

bool ReadAllFrom(int fd, const std::string& name, std::string* bytes, std::string* why) {
  bytes->clear();
  HostFileInfo info;
  if (Ops().HandleStat(fd, &info) == kDosOk && info.Size > 0) bytes->reserve(info.Size);
  char buffer[65536];
  for (;;) {
    size_t got = 0;
    if (!ReadPiece(fd, name, buffer, sizeof buffer, &got, why)) return false;
    if (got == 0) return true;
    bytes->append(buffer, got);
  }
}

bool ReadWholeFile(const std::string& host_path, std::string* bytes, std::string* why) {
  int handle = OpenForReading(host_path, why);
  if (handle < 0) return false;
  const bool ok = ReadAllFrom(handle, host_path, bytes, why);
  CloseHandle(handle);
  return ok;
}

bool BeginReplace(const std::string& host_target, ReplaceWork* work, std::string* why) {
  work->Target = host_target;
  work->Handle = CreateTempFor(host_target, &work->Temp, why);
  return work->Handle >= 0;
}

bool WriteReplacement(ReplaceWork* work, std::string_view bytes, std::string* why) {
  if (WriteAll(work->Handle, bytes)) return true;
  *why = "cannot write " + work->Temp + ": " + ErrnoText(errno);
  return false;
}

void AbandonReplace(ReplaceWork* work) {
  if (work->Handle < 0) return;
  if (StillNames(work->Temp, work->Handle)) Ops().Unlink(work->Temp.c_str());
  Ops().Close(work->Handle);
  work->Handle = -1;
}

bool FinishReplace(ReplaceWork* work, std::string* why) {
  const int fd = work->Handle;
  const std::string& temp = work->Temp;
  // The new archive is on disk before it takes the old one's place: the
  // files moved into it are deleted next, and a crash must not leave an
  // empty archive in their stead.
  bool ok = TakeOverAttributes(fd, work->Target) && Ops().Sync(fd) == kDosOk;
  if (!ok) *why = "cannot write " + temp + ": " + ErrnoText(errno);
  if (ok && !StillNames(temp, fd)) {
    *why = temp + " was taken away while it was written";
    ok = false;
  }
  std::string report_path;
  if (ok) ok = ReportNewBundle(fd, &report_path, why);
  if (ok) ok = PutInPlace(temp, work->Target, why);
  if (!ok && !report_path.empty()) Ops().Unlink(report_path.c_str());
  if (!ok && StillNames(temp, fd)) Ops().Unlink(temp.c_str());
  Ops().Close(fd);  // only now: the lock is held until the new file is in place
  work->Handle = -1;
  // The folder is not synced: should the rename be lost in a crash, the old
  // archive is back whole, and with it every message it held.
  return ok;
}

bool ReplaceFileAtomically(const std::string& host_target, std::string_view bytes,
                           std::string* why) {
  ReplaceWork work;
  if (!BeginReplace(host_target, &work, why)) return false;
  if (!WriteReplacement(&work, bytes, why)) {
    AbandonReplace(&work);
    return false;
  }
  return FinishReplace(&work, why);
}

}  // namespace hpw::tool
