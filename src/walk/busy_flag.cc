#include "walk/busy_flag.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "context/report.h"
#include "db/bundle_db.h"
#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/failure_report.h"
#include "platform/process.h"

namespace hpw {

namespace {

std::string FlagContent(int owner) { return std::to_string(owner) + "\n"; }

// hopward's flags carry a mark of their own (where the file system keeps
// marks), so that a later run can tell one that a killed run left behind.
constexpr char kFlagMarkName[] = "user.hopward";
constexpr char kFlagMarkValue[] = "busy flag";

// The process id a flag holds, as binkd and hopward write it; 0 for any
// other content.
int FlagOwner(std::string_view content) {
  if (content.size() < 2 || content.size() > 11 || content.back() != '\n') return 0;
  int owner = 0;
  for (char digit : content.substr(0, content.size() - 1)) {
    if (digit < '0' || digit > '9') return 0;
    owner = owner * 10 + (digit - '0');
  }
  return owner;
}

// True when the entry is still the file as it was made. Another program
// may have taken the flag for stale, removed it and made its own, which
// may even have the same inode number; it holds another process id.
bool StillAsMade(const HeldBusyFlag& held) {
  const FileOps& ops = ActiveFileOps();
  HostFileInfo now;
  if (ops.LinkStat(held.HostPath.c_str(), &now) != kDosOk || now.IsLink ||
      now.Device != held.Made.Device || now.Inode != held.Made.Inode)
    return false;
  int handle = -1;
  if (ops.OpenNoFollow(held.HostPath.c_str(), &handle) != kDosOk) return false;
  const std::string expected = FlagContent(held.Owner);
  char content[24];
  size_t got = 0;
  const int read = ops.Read(handle, content, sizeof content, &got);
  ops.Close(handle);
  return read == kDosOk && std::string_view(content, got) == expected;
}

void RemoveHeld(const HeldBusyFlag& held) {
  if (held.Owner != OwnProcessId()) return;
  if (StillAsMade(held)) ActiveFileOps().Unlink(held.HostPath.c_str());
}

// Any entry of that name counts: the mailer's flag, or whatever stands in
// its place.
bool EntryExists(const std::string& host_path) {
  HostFileInfo info;
  return ActiveFileOps().LinkStat(host_path.c_str(), &info) == kDosOk;
}

std::string FlagPath(std::string_view busy_dir, const std::string& stem, const char* extension) {
  std::string path(busy_dir);
  if (path.back() != '/') path += '/';
  return path + stem + extension;
}

bool ParseNumber(std::string_view digits, uint16_t* number) {
  if (digits.empty() || digits.size() > 5) return false;
  uint32_t value = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + static_cast<uint32_t>(digit - '0');
  }
  if (value > 0xFFFF) return false;
  *number = static_cast<uint16_t>(value);
  return true;
}

// Makes the flag file with the process id and a line end in it; the DOS
// error when that fails, and then no file is left behind.
int MakeFlag(const std::string& host_path, FileIdentity* made) {
  const FileOps& ops = ActiveFileOps();
  int handle = -1;
  int error = ops.CreateNew(host_path.c_str(), false, &handle);
  if (error != kDosOk) return error;
  const std::string content = FlagContent(OwnProcessId());
  HostFileInfo info;
  error = ops.Write(handle, content.data(), content.size());
  // Without the mark the flag works all the same; only a killed run's
  // flag is then not taken back.
  if (error == kDosOk) ops.SetMark(handle, kFlagMarkName, kFlagMarkValue);
  if (error == kDosOk) error = ops.HandleStat(handle, &info);
  const int closed = ops.Close(handle);
  if (error == kDosOk) error = closed;
  if (error != kDosOk) {
    ops.Unlink(host_path.c_str());
    return error;
  }
  made->Device = info.Device;
  made->Inode = info.Inode;
  return kDosOk;
}

// For a reason the sysop must act on: the run then ends with status 1.
// A flag of hopward's whose process is gone (a run killed outright): it is
// removed, while it is still that file, and true answered. Any other flag,
// binkd's above all, stays as it is.
bool RemoveLeftOverFlag(const std::string& host_path) {
  const FileOps& ops = ActiveFileOps();
  int handle = -1;
  if (ops.OpenNoFollow(host_path.c_str(), &handle) != kDosOk) return false;
  std::string mark;
  char content[16];
  size_t got = 0;
  HostFileInfo info;
  const bool ours = ops.ReadMark(handle, kFlagMarkName, &mark) == kDosOk &&
                    mark == kFlagMarkValue &&
                    ops.Read(handle, content, sizeof content, &got) == kDosOk &&
                    ops.HandleStat(handle, &info) == kDosOk;
  ops.Close(handle);
  if (!ours) return false;
  const int owner = FlagOwner(std::string_view(content, got));
  if (owner == 0 || owner == OwnProcessId() || ProcessExists(owner)) return false;
  HostFileInfo now;
  if (ops.LinkStat(host_path.c_str(), &now) != kDosOk || now.IsLink || now.Device != info.Device ||
      now.Inode != info.Inode)
    return false;
  return ops.Unlink(host_path.c_str()) == kDosOk;
}

void ReportLeftAlone(RunContext& run, const String& reason) {
  ++run.Counters.BundlesNeedingCare;
  ReportNeedsAttention(run);
  ReportWrite(run, ReportColor::kLightRed, reason);
  ReportNewline(run);
}

}  // namespace

bool ParseNetNode(std::string_view destination, uint16_t* net, uint16_t* node) {
  const size_t slash = destination.find('/');
  if (slash == std::string_view::npos) return false;
  return ParseNumber(destination.substr(0, slash), net) &&
         ParseNumber(destination.substr(slash + 1), node);
}

std::string BusyFlagStem(uint16_t net, uint16_t node) {
  char stem[9];
  std::snprintf(stem, sizeof stem, "%04x%04x", static_cast<unsigned>(net),
                static_cast<unsigned>(node));
  return stem;
}

BusyFlag::BusyFlag(BusyFlag&& other) noexcept { *this = std::move(other); }

BusyFlag& BusyFlag::operator=(BusyFlag&& other) noexcept {
  if (this == &other) return *this;
  ReleaseBusyFlag(*this);
  Answer = other.Answer;
  Stem = std::move(other.Stem);
  HostPath = std::move(other.HostPath);
  Error = other.Error;
  HeldIn = other.HeldIn;
  other.Answer = BusyAnswer::kNotAsked;
  other.HostPath.clear();
  other.HeldIn = nullptr;
  return *this;
}

BusyFlag::~BusyFlag() { ReleaseBusyFlag(*this); }

BusyFlag TakeBusyFlag(std::vector<HeldBusyFlag>& held, std::string_view busy_dir,
                      std::string_view destination) {
  BusyFlag flag;
  if (busy_dir.empty()) return flag;
  uint16_t net = 0;
  uint16_t node = 0;
  if (!ParseNetNode(destination, &net, &node)) {
    flag.Answer = BusyAnswer::kNoNode;
    return flag;
  }
  flag.Stem = BusyFlagStem(net, node);
  // A relative folder would be taken from wherever the walk stands.
  HostFileInfo folder;
  if (busy_dir.front() != '/' ||
      ActiveFileOps().Stat(std::string(busy_dir).c_str(), &folder) != kDosOk ||
      !folder.IsDirectory) {
    flag.Answer = BusyAnswer::kCannotMake;
    flag.Error = kDosPathNotFound;
    return flag;
  }
  const std::string session_flag = FlagPath(busy_dir, flag.Stem, ".bsy");
  const std::string call_flag = FlagPath(busy_dir, flag.Stem, ".csy");
  flag.Answer = BusyAnswer::kMailerBusy;
  // Looked at first, so that a call the mailer has begun is not spoilt by
  // a .bsy flag it finds in its way.
  if (EntryExists(call_flag)) return flag;
  FileIdentity made;
  int error = MakeFlag(session_flag, &made);
  if (error == kDosFileExists && RemoveLeftOverFlag(session_flag))
    error = MakeFlag(session_flag, &made);
  if (error == kDosFileExists) return flag;
  if (error != kDosOk) {
    flag.Answer = BusyAnswer::kCannotMake;
    flag.Error = error;
    return flag;
  }
  held.push_back({session_flag, made, OwnProcessId()});
  flag.Answer = BusyAnswer::kHeld;
  flag.HostPath = session_flag;
  flag.HeldIn = &held;
  if (EntryExists(call_flag)) {
    ReleaseBusyFlag(flag);
    flag.Answer = BusyAnswer::kMailerBusy;
  }
  return flag;
}

void ReleaseBusyFlag(BusyFlag& flag) {
  if (flag.Answer != BusyAnswer::kHeld) return;
  std::vector<HeldBusyFlag>& held = *flag.HeldIn;
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->HostPath != flag.HostPath) continue;
    RemoveHeld(*it);
    held.erase(it);
    break;
  }
  flag.Answer = BusyAnswer::kNotAsked;
  flag.HostPath.clear();
  flag.HeldIn = nullptr;
}

void ReleaseAllBusyFlags(std::vector<HeldBusyFlag>& held) {
  for (const HeldBusyFlag& flag : held) RemoveHeld(flag);
  held.clear();
}

bool KeepMailerAway(RunContext& run, BundleRecord* record, BusyFlag* flag) {
  *flag = TakeBusyFlag(run.BusyFlags, GetEnvironment(kBusyDirVariable), run.DestNetNode.View());
  switch (flag->Answer) {
    case BusyAnswer::kNotAsked:
    case BusyAnswer::kHeld: return true;
    case BusyAnswer::kMailerBusy:
      ReportWrite(run, ReportColor::kGreen,
                  " - the mailer is busy with " + run.DestNetNode + ", left for the next run");
      ReportNewline(run);
      break;
    case BusyAnswer::kNoNode:
      ReportLeftAlone(run, " - no node number in the name for the mailer's busy flag, left alone");
      break;
    case BusyAnswer::kCannotMake:
      ReportLeftAlone(run, " - the mailer's busy flag " + BoundedString<12>(flag->Stem + ".bsy") +
                               " cannot be made in " + kBusyDirVariable + " (" +
                               BoundedString<60>(DosErrorWords(flag->Error)) + "), left alone");
      break;
  }
  ForgetBundle(record);
  return false;
}

}  // namespace hpw
