#include "common/bundle_replace.h"

#include <cerrno>
#include <cstdlib>

#include "common/host_file.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_identity.h"

namespace hpw::tool {
namespace {

using handoff::ArchiverOutcome;

constexpr char kMarkName[] = "user.hopward";
constexpr char kMarkValue[] = "temporary archive";

const FileOps& Ops() { return ActiveFileOps(); }

BundleOutcome Ended(ArchiverOutcome outcome, std::string why) {
  BundleOutcome ended;
  ended.Outcome = outcome;
  ended.Why = std::move(why);
  return ended;
}

bool Matches(const FileIdentity& found, const BundleHandOff& hand_off) {
  return hand_off.Identity.has_value() && SameIdentity(found, *hand_off.Identity);
}

// ---- The temporary file ---------------------------------------------------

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

// Gives the locked temporary file open as fd its name beside host_target:
// HPWPACK.$$$ when that name is free and the file carries the mark, so
// that no HPWPACK.$$$ is ever seen without it; another name otherwise.
// *temp is its name so far (empty while it has none), and is unlinked
// once the file has its new one.
bool NameTemp(int fd, const std::string& host_target, bool fixed_name_free, bool marked,
              std::string* temp, std::string* why) {
  const std::string old_name = *temp;
  const std::string fixed = TempNameFor(host_target);
  int error = kDosFileExists;
  if (marked && fixed_name_free) {
    error = Ops().LinkOpen(fd, fixed.c_str());
    if (error == kDosOk) *temp = fixed;
  }
  for (int attempt = 0; error == kDosFileExists && attempt < 100 && old_name.empty(); ++attempt) {
    const std::string name = RandomTempNameBeside(host_target);
    if (name.empty()) break;
    error = Ops().LinkOpen(fd, name.c_str());
    if (error == kDosOk) *temp = name;
  }
  if (error == kDosOk) {
    if (!old_name.empty()) Ops().Unlink(old_name.c_str());
    return true;
  }
  if (!old_name.empty()) return true;  // it keeps the name it was made with
  *why = "cannot create a temporary file in " + HostFolderOf(host_target) + ": " + ErrnoText(errno);
  return false;
}

// A temporary file, locked, marked and named; made without a name first
// when unnamed, else under a random name. -1 when this way fails.
int TempMadeOneWay(bool unnamed, const std::string& host_target, bool fixed_name_free,
                   std::string* temp, std::string* why) {
  temp->clear();
  int fd = -1;
  if (unnamed) {
    if (Ops().CreateUnnamed(TempNameFor(host_target).c_str(), &fd) != kDosOk) {
      *why = "cannot create an unnamed file: " + ErrnoText(errno);
      return -1;
    }
  } else {
    fd = MakeTempBeside(host_target, temp, why);
    if (fd < 0) return -1;
  }
  bool ok = Ops().Lock(fd) == kDosOk;
  if (!ok) *why = "cannot lock the new archive: " + ErrnoText(errno);
  // Without a mark (a file system that keeps none) it is never named
  // HPWPACK.$$$, and a stale one is only never cleared.
  if (ok) ok = NameTemp(fd, host_target, fixed_name_free, MarkAsOurTemporary(fd), temp, why);
  if (ok) return fd;
  if (!temp->empty()) Ops().Unlink(temp->c_str());
  Ops().Close(fd);
  return -1;
}

// The temporary file for the new archive, locked and marked before it is
// seen under HPWPACK.$$$. Made without a name where the file system can,
// so that nothing of a process killed before it is named stays behind;
// elsewhere under a random name, which it keeps when HPWPACK.$$$ is taken.
int CreateTempFor(const std::string& host_target, std::string* temp, std::string* why) {
  const bool fixed_name_free = ClearStaleTemp(TempNameFor(host_target)) != StaleTemp::kNotOurs;
  int fd = TempMadeOneWay(true, host_target, fixed_name_free, temp, why);
  if (fd < 0) fd = TempMadeOneWay(false, host_target, fixed_name_free, temp, why);
  return fd;
}

// True when path names the file whose state open_file is.
bool Names(const std::string& path, const HostFileInfo& open_file) {
  HostFileInfo named;
  return Ops().LinkStat(path.c_str(), &named) == kDosOk && open_file.Device == named.Device &&
         open_file.Inode == named.Inode;
}

// True when path still names the file open as fd.
bool StillNames(const std::string& path, int fd) {
  HostFileInfo open_file;
  return Ops().HandleStat(fd, &open_file) == kDosOk && Names(path, open_file);
}

// Removes the temporary file, but only while its name is still the file
// written: one put there by someone else is not ours to remove.
void GiveUpTemp(const NewArchive& out) {
  if (StillNames(out.HostPath, out.Handle)) Ops().Unlink(out.HostPath.c_str());
  Ops().Close(out.Handle);  // only now: the lock is held until here
}

// ---- The old archive ------------------------------------------------------

// The old archive, open for reading: when the walk named the bundle, the
// very file it read, or why not. old_info is empty when there is none.
BundleOutcome OpenOldArchive(const std::string& host_target, const BundleHandOff& hand_off,
                             OldArchive* old, std::optional<HostFileInfo>* old_info) {
  HostFileInfo info;
  if (!hand_off.Expected) {
    // A new archive, made when missing.
    const int error = Ops().Stat(host_target.c_str(), &info);
    if (IsAbsence(error)) return Placed({});
    if (error != kDosOk) return Failed("cannot read " + host_target + ": " + ErrnoText(errno));
    int fd = -1;
    if (Ops().Open(host_target.c_str(), kOpenRead, &fd) != kDosOk)
      return Failed("cannot open " + host_target + ": " + ErrnoText(errno));
    *old = {fd, info.Size};
    *old_info = info;
    return Placed({});
  }
  // The bundle the walk read: gone meanwhile (the mailer sent it), it stays
  // gone.
  int fd = -1;
  const int error = Ops().OpenNoFollow(host_target.c_str(), &fd);
  if (IsAbsence(error)) return Ended(ArchiverOutcome::kGone, "the bundle is gone");
  if (error != kDosOk) return Failed("cannot open " + host_target + ": " + ErrnoText(errno));
  if (Ops().HandleStat(fd, &info) != kDosOk) {
    Ops().Close(fd);
    return Failed("cannot read the identity of " + host_target + ": " + ErrnoText(errno));
  }
  if (!hand_off.Identity) {
    Ops().Close(fd);
    return Failed(std::string("the bundle named by ") + handoff::kBundleIdentityVariable +
                  " is no identity");
  }
  if (!Matches(IdentityOfInfo(info), hand_off)) {
    Ops().Close(fd);
    return Ended(ArchiverOutcome::kChanged, "the bundle was changed by another program");
  }
  *old = {fd, info.Size};
  *old_info = info;
  return Placed({});
}

// An archive being replaced keeps its owner, group and permissions where
// the process may set them (root may; a user's own files stay the user's);
// a new one gets the usual.
bool TakeOverAttributes(int fd, const std::optional<HostFileInfo>& old_info) {
  if (!old_info) return Ops().SetMode(fd, NewFileMode()) == kDosOk;
  if (Ops().SetOwner(fd, old_info->Owner, old_info->Group) != kDosOk && errno != EPERM)
    return false;
  return Ops().SetMode(fd, old_info->Mode) == kDosOk;
}

// ---- The exchange -----------------------------------------------------------

enum class SwappedOut { kExpectedAndIdle, kNotExpected, kRead, kWritten };

// What came out of the bundle's place. A write lease is granted only while
// no other process has the file open: a program that opened the bundle to
// add to it before the exchange would write into a file about to be
// removed, and one that reads it would send on what is no longer the
// bundle. Where leases cannot be had (another owner's file without the
// right to lease it, a file system without leases) the identity alone
// decides.
SwappedOut InspectSwappedOut(const std::string& temp, const FileIdentity& expected, int* old_fd) {
  int fd = -1;
  if (Ops().OpenNoFollow(temp.c_str(), &fd) != kDosOk) {
    // Refused while another program holds a lease on it, to write it.
    return errno == EWOULDBLOCK ? SwappedOut::kWritten : SwappedOut::kNotExpected;
  }
  HostFileInfo info;
  if (Ops().HandleStat(fd, &info) != kDosOk || !SameIdentity(IdentityOfInfo(info), expected)) {
    Ops().Close(fd);
    return SwappedOut::kNotExpected;
  }
  const int lease = Ops().Lease(fd, true);
  if (lease == kDosLockViolation || lease == kDosSharingViolation) {
    Ops().Close(fd);
    return lease == kDosSharingViolation ? SwappedOut::kRead : SwappedOut::kWritten;
  }
  *old_fd = fd;
  return SwappedOut::kExpectedAndIdle;
}

BundleOutcome NotTaken(SwappedOut out) {
  switch (out) {
    case SwappedOut::kRead:
      return Ended(ArchiverOutcome::kOpenForReading, "the bundle is being read by another program");
    case SwappedOut::kWritten:
      return Ended(ArchiverOutcome::kOpenForWriting,
                   "the bundle is being written by another program");
    case SwappedOut::kNotExpected:
    case SwappedOut::kExpectedAndIdle: break;
  }
  return Ended(ArchiverOutcome::kChanged, "the bundle was changed or replaced by another program");
}

// Exchanges the new file temp with target, then checks that what came out
// is the expected file, unchanged and opened by no one; if so it is
// removed, otherwise it is exchanged back.
BundleOutcome SwapInForExpected(const std::string& temp, const std::string& target,
                                const FileIdentity& expected, const FileIdentity& placed) {
  // An exchange, never a rename: a bundle that is gone stays gone.
  int error = Ops().Exchange(temp.c_str(), target.c_str());
  if (error != kDosOk) {
    if (error == kDosFileNotFound)
      return Ended(ArchiverOutcome::kGone, "the bundle is gone, it is not made anew");
    return Failed("cannot put " + temp + " in place of " + target + ": " + ErrnoText(errno));
  }
  int old_fd = -1;
  const SwappedOut out = InspectSwappedOut(temp, expected, &old_fd);
  if (out == SwappedOut::kExpectedAndIdle) {
    // Marked first: should this process be killed before the removal, the
    // next re-pack here knows the file for one of its own.
    MarkAsOurTemporary(old_fd);
    const bool removed = Ops().Unlink(temp.c_str()) == kDosOk;
    BundleOutcome ended =
        removed ? Placed(placed)
                : Failed("cannot remove the old bundle " + temp + ": " + ErrnoText(errno));
    Ops().Lease(old_fd, false);
    Ops().Close(old_fd);
    return ended;
  }
  BundleOutcome ended = NotTaken(out);
  if (Ops().Exchange(temp.c_str(), target.c_str()) != kDosOk) {
    ended = Failed(ended.Why + "; cannot put it back: it is " + temp + " now (" + ErrnoText(errno) +
                   ")");
  }
  return ended;
}

BundleOutcome PutInPlace(const NewArchive& out, const std::string& host_target,
                         const BundleHandOff& hand_off, const FileIdentity& placed) {
  if (hand_off.Expected) {
    return SwapInForExpected(out.HostPath, host_target, *hand_off.Identity, placed);
  }
  if (Ops().Replace(out.HostPath.c_str(), host_target.c_str()) == kDosOk) return Placed(placed);
  return Failed("cannot rename " + out.HostPath + " to " + host_target + ": " + ErrnoText(errno));
}

// The written new archive takes the old one's place. The answer is written
// before it does, and replaced by the failure when it does not: a report of
// a file that is not in place makes the walk only handle the bundle once
// more, never take it as handled.
BundleOutcome FinishReplace(const NewArchive& out, const std::string& host_target,
                            const BundleHandOff& hand_off,
                            const std::optional<HostFileInfo>& old_info) {
  // The new archive is on disk before it takes the old one's place: the
  // files moved into it are deleted next, and a crash must not leave an
  // empty archive in their stead.
  if (!TakeOverAttributes(out.Handle, old_info) || Ops().Sync(out.Handle) != kDosOk)
    return Failed("cannot write " + out.HostPath + ": " + ErrnoText(errno));
  // Its identity, after the sync: nothing writes it any more.
  HostFileInfo info;
  if (Ops().HandleStat(out.Handle, &info) != kDosOk)
    return Failed("cannot read the new archive's identity: " + ErrnoText(errno));
  if (!Names(out.HostPath, info))
    return Failed(out.HostPath + " was taken away while it was written");
  const BundleOutcome placed = Placed(IdentityOfInfo(info));
  if (!ReportOutcome(hand_off, placed))
    return Failed("cannot write " + hand_off.OutcomePath + ": " + ErrnoText(errno));
  // The folder is not synced: should the exchange be lost in a crash, the
  // old archive is back whole, and with it every message it held.
  return PutInPlace(out, host_target, hand_off, placed.Bundle);
}

}  // namespace

BundleHandOff HandOffFromEnvironment() {
  BundleHandOff hand_off;
  if (const char* value = std::getenv(handoff::kBundleIdentityVariable)) {
    hand_off.Expected = true;
    hand_off.Identity = ParseIdentityText(value);
  }
  if (const char* path = std::getenv(handoff::kNewBundleVariable)) hand_off.OutcomePath = path;
  return hand_off;
}

BundleOutcome Placed(const FileIdentity& bundle) {
  BundleOutcome placed;
  placed.Outcome = ArchiverOutcome::kPlaced;
  placed.Bundle = bundle;
  return placed;
}

BundleOutcome Failed(std::string why) { return Ended(ArchiverOutcome::kFailed, std::move(why)); }

bool ReportOutcome(const BundleHandOff& hand_off, const BundleOutcome& outcome) {
  if (hand_off.OutcomePath.empty()) return true;
  std::string line;
  if (outcome.Outcome == ArchiverOutcome::kPlaced) {
    line = IdentityText(outcome.Bundle);
  } else {
    line = std::string(handoff::OutcomeWord(outcome.Outcome));
    if (outcome.Outcome == ArchiverOutcome::kFailed && !outcome.Why.empty())
      line += " " + outcome.Why;
  }
  // Made anew, never written through a planted link; the walk removed any
  // earlier answer, and one there now is this archiver's own earlier one.
  const char* path = hand_off.OutcomePath.c_str();
  int out = -1;
  int error = Ops().CreateNew(path, false, &out);
  if (error == kDosFileExists && Ops().Unlink(path) == kDosOk) {
    error = Ops().CreateNew(path, false, &out);
  }
  if (error != kDosOk) return false;
  bool ok = WriteAll(out, line + "\r\n");
  if (Ops().Close(out) != kDosOk) ok = false;
  if (!ok) Ops().Unlink(path);
  return ok;
}

BundleOutcome GuardedRead(const std::string& host_path, const BundleHandOff& hand_off,
                          const std::function<void()>& read_archive) {
  auto look = [&]() {
    FileIdentity found;
    const int error = Ops().Identify(host_path.c_str(), &found);
    if (!hand_off.Expected) return Placed(found);
    if (error != kDosOk) {
      return Ended(IsAbsence(error) ? ArchiverOutcome::kGone : ArchiverOutcome::kFailed,
                   "the bundle is gone: " + ErrnoText(errno));
    }
    if (Matches(found, hand_off)) return Placed(found);
    return Ended(hand_off.Identity ? ArchiverOutcome::kChanged : ArchiverOutcome::kFailed,
                 "the bundle was changed by another program");
  };
  BundleOutcome before = look();
  if (before.Outcome != ArchiverOutcome::kPlaced) return before;
  read_archive();
  return look();
}

BundleOutcome UnresolvedArchive(const BundleHandOff& hand_off, std::string_view dos_path,
                                const std::string& why) {
  const ResolvedPath resolved = ResolveDosPath(dos_path);
  const bool gone = hand_off.Expected && resolved.Error == kDosOk && !resolved.Exists;
  return Ended(gone ? ArchiverOutcome::kGone : ArchiverOutcome::kFailed, why);
}

BundleOutcome AfterRead(const BundleOutcome& guarded, const std::string& lasting_problem) {
  if (guarded.Outcome != ArchiverOutcome::kPlaced || lasting_problem.empty()) return guarded;
  return Failed(lasting_problem);
}

bool WriteToArchive(const NewArchive& out, std::string_view bytes, std::string* why) {
  if (WriteAll(out.Handle, bytes)) return true;
  *why = "cannot write " + out.HostPath + ": " + ErrnoText(errno);
  return false;
}

BundleOutcome ReplaceBundle(const std::string& host_target, const BundleHandOff& hand_off,
                            const MemberWriter& write_members) {
  OldArchive old;
  std::optional<HostFileInfo> old_info;
  BundleOutcome ended = OpenOldArchive(host_target, hand_off, &old, &old_info);
  NewArchive out;
  if (ended.Outcome == ArchiverOutcome::kPlaced) {
    out.Handle = CreateTempFor(host_target, &out.HostPath, &ended.Why);
    if (out.Handle < 0) ended = Failed(ended.Why);
  }
  if (ended.Outcome == ArchiverOutcome::kPlaced && !write_members(old, out, &ended.Why))
    ended = Failed(ended.Why);
  // Closed before the exchange: what comes out must be open in no program.
  if (old.Handle >= 0) Ops().Close(old.Handle);
  if (ended.Outcome == ArchiverOutcome::kPlaced)
    ended = FinishReplace(out, host_target, hand_off, old_info);
  if (ended.Outcome != ArchiverOutcome::kPlaced) {
    if (out.Handle >= 0) GiveUpTemp(out);
    ReportOutcome(hand_off, ended);
  } else {
    Ops().Close(out.Handle);
  }
  return ended;
}

FileIdentity IdentityOfInfo(const HostFileInfo& info) {
  FileIdentity identity;
  identity.Device = info.Device;
  identity.Inode = info.Inode;
  identity.Size = static_cast<int64_t>(info.Size);
  identity.ModifiedSeconds = info.ModifiedSeconds;
  identity.ModifiedNanoseconds = info.ModifiedNs - info.ModifiedSeconds * int64_t{1000000000};
  identity.IsLink = info.IsLink;
  return identity;
}

bool MarkAsOurTemporary(int fd) { return Ops().SetMark(fd, kMarkName, kMarkValue) == kDosOk; }

bool IsMarkedOurTemporary(int fd) {
  std::string value;
  return Ops().ReadMark(fd, kMarkName, &value) == kDosOk && value == kMarkValue;
}

}  // namespace hpw::tool
