/*
 * Makes a throwaway copy of the outbound folder, points the current drive at it and removes it
 * again. MakeScratchDrive has to succeed before EnterScratchDrive is called with the folder it
 * returned, and RemoveScratchDrive takes the same path at the end. The file steps go through
 * ActiveFileOps and hand back DOS error codes, with kDosOk for success.
 */
#include "run/dry_run.h"

#include <unistd.h>

#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/failure_report.h"
#include "platform/file_ops.h"

namespace hpw {

namespace {

constexpr size_t kCopyBuffer = 1 << 16;

int CopyBytes(int from, int to) {
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    size_t got = 0;
    const int read = ActiveFileOps().Read(from, buffer.data(), buffer.size(), &got);
    if (read != kDosOk) return read;
    if (got == 0) return kDosOk;
    const int written = ActiveFileOps().Write(to, buffer.data(), got);
    if (written != kDosOk) return written;
  }
}

// A copy with the original's bytes, modification time and mode: the
// database matches a bundle by its size and time.
int CopyFile(const std::string& from_path, const std::string& to_path, const HostFileInfo& info) {
  const FileOps& ops = ActiveFileOps();
  int from = -1;
  int error = ops.Open(from_path.c_str(), kOpenRead, &from);
  if (error != kDosOk) return error;
  int to = -1;
  error = ops.CreateNew(to_path.c_str(), true, &to);
  // Times are set after the bytes, because writing would change the modification time again. The
  // first error is the one kept: the close is done in either case, but its result counts only when
  // all before it went well. A half-written copy is left for the caller to remove.
  if (error == kDosOk) {
    error = CopyBytes(from, to);
    if (error == kDosOk) error = ops.SetTimes(to, info.ModifiedSeconds);
    // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
    // sticky.
    if (error == kDosOk) error = ops.SetMode(to, info.Mode & 0777);
    const int closed = ops.Close(to);
    if (error == kDosOk) error = closed;
  }
  ops.Close(from);
  return error;
}

std::string ScratchParent() {
  const std::string tmpdir = GetEnvironment("TMPDIR");
  return tmpdir.empty() ? std::string("/tmp") : tmpdir;
}

}  // namespace

// *why must be empty on entry, since the general reason is filled in only when no copy has set its
// own.
std::string MakeScratchDrive(const std::string& outbound_host, std::string* why) {
  const FileOps& ops = ActiveFileOps();
  std::string scratch = ScratchParent();
  scratch += "/hopward-dry-run.";
  scratch += std::to_string(static_cast<long>(getpid()));
  const std::string mailout = scratch + "/MAILOUT";
  int error = ops.MakeDir(scratch.c_str());
  if (error == kDosOk) error = ops.MakeDir(mailout.c_str());
  std::vector<std::string> names;
  if (error == kDosOk) error = ops.ReadFolder(outbound_host.c_str(), &names);
  // The first failed copy ends the loop through its condition, and the scratch folder is then
  // given up as a whole.
  for (size_t i = 0; error == kDosOk && i < names.size(); ++i) {
    const std::string from = outbound_host + "/" + names[i];
    HostFileInfo info;
    // Only the files: a folder (a work folder left by a stopped run) and
    // a link are the real run's to deal with.
    if (ops.LinkStat(from.c_str(), &info) != kDosOk || !info.IsRegular) continue;
    error = CopyFile(from, mailout + "/" + names[i], info);
    if (error != kDosOk) *why = "cannot copy " + from + ": " + DosErrorWords(error);
  }
  if (error == kDosOk) return scratch;
  if (why->empty()) *why = "cannot make " + mailout + ": " + DosErrorWords(error);
  RemoveScratchDrive(scratch);
  return std::string();
}

void EnterScratchDrive(const std::string& scratch) {
  DosLocation location;
  CurrentDosLocation(&location);
  // With C as the current drive this sets DOSDRIVE_C. The drive table is reloaded last, when both
  // the variable and the current folder have changed.
  SetEnvironment((std::string("DOSDRIVE_") + location.Drive).c_str(), scratch);
  RemoveEnvironment("HPWBUSYDIR");
  Check(ActiveFileOps().ChangeDir(scratch.c_str()));
  ReloadDriveTable();
}

void RemoveScratchDrive(const std::string& scratch) {
  const FileOps& ops = ActiveFileOps();
  std::vector<std::string> names;
  if (ops.ReadFolder(scratch.c_str(), &names) == kDosOk) {
    for (const std::string& name : names) {
      std::string path = scratch;
      path += "/";
      path += name;
      HostFileInfo info;
      // LinkStat looks at a link itself, so a link to a folder is unlinked and not entered, and
      // the files behind it stay.
      if (ops.LinkStat(path.c_str(), &info) == kDosOk && info.IsDirectory) {
        RemoveScratchDrive(path);
      } else {
        ops.Unlink(path.c_str());
      }
    }
  }
  ops.RemoveDir(scratch.c_str());
}

}  // namespace hpw
