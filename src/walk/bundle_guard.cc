#include "walk/bundle_guard.h"

#include "context/report.h"
#include "db/bundle_db.h"
#include "handoff/archiver_handoff.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/environment.h"
#include "platform/file_identity.h"
#include "text/words.h"
#include "walk/run_command.h"
#include "walk/tidy_work_folder.h"

namespace hpw {

namespace {

// Where the re-packing archiver reports the bundle it put in place: inside
// the work folder, which the re-pack has just emptied and which the walk
// removes next, so that a report left by a killed run goes with the folder.
std::string NewBundleReport() { return std::string(kWorkFolder) + "\\REPACKED.ID"; }

const char* ReasonText(AbandonReason reason) {
  switch (reason) {
    case kNotExtracted: return " - not extracted completely, left as it is";
    case kInnerAbandoned: return " - a bundle inside could not be handled, left as it is";
    case kChangedMeanwhile: return " - changed by another program meanwhile, left as it is";
    case kGoneMeanwhile: return " - removed by another program meanwhile";
    case kNotRepacked: return " - could not be re-packed, left as it is";
    case kNotAbandoned: break;
  }
  return "";
}

std::optional<FileIdentity> ReadNewBundleReport() {
  TextFile report;
  AssignText(report, NewBundleReport());
  if (ResetText(report) != kDosOk) return std::nullopt;
  std::string line;
  const int read = ReadWholeLine(report, &line);
  Check(CloseText(report));
  if (read != kDosOk) return std::nullopt;
  return ParseIdentityText(line);
}

}  // namespace

bool IdentifyBundle(const BoundedString<12>& name, FileIdentity* identity) {
  return IdentifyFile(name.View(), identity) == kDosOk;
}

ProgramOutcome RunBundleCommand(RunContext& run, const String& tail, const FileIdentity& read) {
  SetEnvironment(handoff::kBundleIdentityVariable, IdentityText(read));
  ProgramOutcome outcome = RunCommandFor(run, tail);
  RemoveEnvironment(handoff::kBundleIdentityVariable);
  return outcome;
}

bool ExtractionComplete(const ProgramOutcome& outcome, bool listing_complete) {
  return outcome.Started && outcome.Exited && (outcome.Status == 0 || outcome.Status == 1) &&
         listing_complete;
}

AbandonReason CheckStillAsRead(const BoundedString<12>& name, const FileIdentity& read) {
  FileIdentity now;
  if (!IdentifyBundle(name, &now)) return kGoneMeanwhile;
  return SameIdentity(now, read) ? kNotAbandoned : kChangedMeanwhile;
}

std::optional<FileIdentity> RepackBundle(RunContext& run, const String& tail,
                                         const FileIdentity& read) {
  ResolvedPath report = ResolveDosPath(NewBundleReport());
  Check(report.Error);
  // One left by a killed run would pass for this re-pack's.
  if (report.Exists) Check(EraseFile(NewBundleReport()));
  SetEnvironment(handoff::kNewBundleVariable, report.HostPath);
  RunBundleCommand(run, tail, read);
  RemoveEnvironment(handoff::kNewBundleVariable);
  std::optional<FileIdentity> placed = ReadNewBundleReport();
  if (ResolveDosPath(NewBundleReport()).Exists) Check(EraseFile(NewBundleReport()));
  return placed;
}

void AbandonBundle(RunContext& run, const BoundedString<12>& name, AbandonReason reason,
                   BundleRecord* record) {
  TidyWorkFolder(run);
  ReportNeedsAttention(run);
  ReportWrite(run, ReportColor::kLightRed, Replicate(" ", run.Indent) + name + ReasonText(reason));
  ReportNewline(run);
  ForgetBundle(record);
}

uint32_t SearchSizeOf(const FileIdentity& identity) { return static_cast<uint32_t>(identity.Size); }

int32_t SearchTimeOf(const FileIdentity& identity) {
  return static_cast<int32_t>(PackDosDateTime(static_cast<time_t>(identity.ModifiedSeconds)));
}

}  // namespace hpw
