/*
 * Ties the work on a bundle to the identity of the file the walk read, and turns whatever goes
 * wrong into an AbandonReason. RunBundleCommand hands that identity to an archiver through the
 * environment and fetches a one-line answer from a file; ExtractorAnswer and RepackBundle
 * translate the line. CheckStillAsRead compares the identity again between such steps.
 * AbandonBundle and LeaveUnread are the two ways to give a bundle up, and both end in GiveUp.
 */
#include "walk/bundle_guard.h"

#include <string_view>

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

// Where the re-packing archiver answers with the bundle it put in place: inside
// the work folder, which the re-pack has just emptied and which the walk
// removes next, so that a report left by a killed run goes with the folder.
std::string NewBundleReport() { return std::string(kWorkFolder) + "\\REPACKED.ID"; }

// The texts begin with " - " because they follow the bundle's name: AbandonBundle puts the name in
// front, LeaveUnread adds to a line already begun.
const char* ReasonText(AbandonReason reason) {
  switch (reason) {
    case kNotExtracted: return " - not extracted completely, left as it is";
    case kInnerAbandoned: return " - a bundle inside could not be handled, left as it is";
    case kChangedMeanwhile: return " - changed by another program meanwhile, left as it is";
    case kGoneMeanwhile: return " - removed by another program meanwhile";
    case kOpenForReading: return " - open for reading in another program, left as it is";
    case kOpenForWriting: return " - open for writing in another program, left as it is";
    case kNotRepacked: return " - could not be re-packed, left as it is";
    case kAccessDenied: return " - cannot be read (access denied), left alone";
    case kReadFault: return " - cannot be read (an I/O error), left alone";
    case kNotRegularFile: return " - not a regular file, left alone";
    case kTooLarge: return " - 4 GiB or more, too large for a bundle, left alone";
    case kLinkRefused: return " - a symbolic link was put in its work folder, left as it is";
    case kNotAbandoned: break;
  }
  return "";
}

// An answer left by a killed run would pass for this command's.
void EraseAnswer(const std::string& answer_path) {
  if (ResolveDosPath(answer_path).Exists) Check(EraseFile(answer_path));
}

// Takes the first line alone. A file that cannot be opened or read gives an empty text, just as if
// the archiver had written nothing.
std::string ReadAnswer(const std::string& answer_path) {
  TextFile answer;
  AssignText(answer, answer_path);
  if (ResetText(answer) != kDosOk) return std::string();
  std::string line;
  const int read = ReadWholeLine(answer, &line);
  Check(CloseText(answer));
  return read == kDosOk ? line : std::string();
}

// The words after "failed", when the archiver gave any.
std::string FailureWords(const std::string& line) {
  const std::string_view word = handoff::OutcomeWord(handoff::ArchiverOutcome::kFailed);
  // One byte after the word is dropped as the separator, so "failed disk full" gives "disk full",
  // while a bare "failed" gives nothing.
  if (line.size() <= word.size() + 1 || line.compare(0, word.size(), word) != 0) return "";
  return line.substr(word.size() + 1);
}

// Counting and forgetting stay together here so that both ways of giving up treat the counter and
// the database alike.
void GiveUp(RunContext& run, AbandonReason reason, BundleRecord* record) {
  if (NeedsCare(reason)) ++run.Counters.BundlesNeedingCare;
  ForgetBundle(record);
}

}  // namespace

bool IdentifyBundle(const BoundedString<12>& name, FileIdentity* identity) {
  return IdentifyFile(name.View(), identity) == kDosOk;
}

ProgramOutcome RunBundleCommand(RunContext& run, const String& tail, const FileIdentity& read,
                                const std::string& answer_path, std::string* answer) {
  // The archiver gets the host path, while this side erases and reads the same file by its DOS
  // path. The path is resolved before the command runs, so both names are fixed from the same
  // current folder.
  ResolvedPath answer_file = ResolveDosPath(answer_path);
  Check(answer_file.Error);
  EraseAnswer(answer_path);
  // Both variables are set for this one command and removed right after it, or a later command
  // would inherit another bundle's identity and answer path.
  SetEnvironment(handoff::kBundleIdentityVariable, IdentityText(read));
  SetEnvironment(handoff::kNewBundleVariable, answer_file.HostPath);
  ProgramOutcome outcome = RunCommandFor(run, tail);
  RemoveEnvironment(handoff::kNewBundleVariable);
  RemoveEnvironment(handoff::kBundleIdentityVariable);
  *answer = ReadAnswer(answer_path);
  // The extractor's answer lies among the files it extracted, so it must not stay behind there
  // once it is read.
  EraseAnswer(answer_path);
  return outcome;
}

ArchiverAnswer ExtractorAnswer(const std::string& line) {
  ArchiverAnswer answer;
  switch (handoff::ParseOutcomeWord(line)) {
    // For an extractor this is plain success: Reason keeps its default, kNotAbandoned.
    case handoff::ArchiverOutcome::kPlaced: break;
    case handoff::ArchiverOutcome::kGone: answer.Reason = kGoneMeanwhile; break;
    case handoff::ArchiverOutcome::kChanged: answer.Reason = kChangedMeanwhile; break;
    // Outcomes that speak of a bundle open elsewhere land here too, as does an unknown word; Why
    // is filled just for a "failed" line.
    default:
      answer.Reason = kNotExtracted;
      answer.Why = FailureWords(line);
      break;
  }
  return answer;
}

bool ExtractionComplete(const ProgramOutcome& outcome, bool listing_complete) {
  // Status is looked at after Started and Exited, since it says nothing about a command that did
  // not end by itself.
  return outcome.Started && outcome.Exited && (outcome.Status == 0 || outcome.Status == 1) &&
         listing_complete;
}

AbandonReason CheckStillAsRead(const BoundedString<12>& name, const FileIdentity& read) {
  FileIdentity now;
  // The name is looked up afresh, so a new file put under the old name shows as changed, not as
  // gone.
  if (!IdentifyBundle(name, &now)) return kGoneMeanwhile;
  return SameIdentity(now, read) ? kNotAbandoned : kChangedMeanwhile;
}

ArchiverAnswer RepackBundle(RunContext& run, const String& tail, const FileIdentity& read) {
  std::string line;
  // The program's outcome is dropped on purpose: the answer line alone decides whether a new
  // bundle is in place, whatever the exit status was.
  RunBundleCommand(run, tail, read, NewBundleReport(), &line);
  ArchiverAnswer answer;
  switch (handoff::ParseOutcomeWord(line)) {
    case handoff::ArchiverOutcome::kPlaced:
      answer.Placed = ParseIdentityText(line);
      // Without a readable identity the new file could not be told from another program's, so the
      // re-pack counts as failed.
      if (!answer.Placed) answer.Reason = kNotRepacked;
      break;
    case handoff::ArchiverOutcome::kGone: answer.Reason = kGoneMeanwhile; break;
    case handoff::ArchiverOutcome::kChanged: answer.Reason = kChangedMeanwhile; break;
    case handoff::ArchiverOutcome::kOpenForReading: answer.Reason = kOpenForReading; break;
    case handoff::ArchiverOutcome::kOpenForWriting: answer.Reason = kOpenForWriting; break;
    case handoff::ArchiverOutcome::kFailed:
    case handoff::ArchiverOutcome::kNone:
      answer.Reason = kNotRepacked;
      answer.Why = FailureWords(line);
      break;
  }
  return answer;
}

bool NeedsCare(AbandonReason reason) {
  switch (reason) {
    case kNotExtracted:
    case kNotRepacked:
    case kAccessDenied:
    case kReadFault:
    case kNotRegularFile:
    case kTooLarge:
    case kLinkRefused: return true;
    case kNotAbandoned:
    case kInnerAbandoned:
    case kChangedMeanwhile:
    case kGoneMeanwhile:
    case kOpenForReading:
    case kOpenForWriting: break;
  }
  return false;
}

// Absence is tested first, as it means the bundle was sent or deleted and needs no care. kTooLarge
// does not come from here: it is a matter of size, not of a failed read.
AbandonReason ReadFailureReason(int dos_error) {
  if (IsAbsence(dos_error)) return kGoneMeanwhile;
  if (dos_error == kDosAccessDenied) return kAccessDenied;
  if (dos_error == kDosNotRegularFile) return kNotRegularFile;
  if (dos_error == kDosLinkRefused) return kLinkRefused;
  // A read fault, and any other failure of this one file: it cannot be
  // read, and the other bundles are handled all the same.
  return kReadFault;
}

void AbandonBundle(RunContext& run, const BoundedString<12>& name, AbandonReason reason,
                   BundleRecord* record, const std::string& why) {
  TidyWorkFolder(run);
  ReportNeedsAttention(run);
  // Built as a std::string because the archiver's words may make it longer than a String holds.
  // They stand last, so the cut at a word below takes from them before it reaches the name and the
  // reason.
  std::string line = Replicate(" ", run.Indent).Str() + name.Str() + ReasonText(reason);
  if (!why.empty()) line += ": " + why;
  ReportWrite(run, ReportColor::kLightRed, FitAtWord(line, String::Capacity()));
  ReportNewline(run);
  GiveUp(run, reason, record);
}

// Unlike AbandonBundle this leaves the work folder alone, as nothing has been extracted yet, and
// writes no name or indent.
void LeaveUnread(RunContext& run, AbandonReason reason, BundleRecord* record) {
  ReportNeedsAttention(run);
  ReportWrite(run, ReportColor::kLightRed, ReasonText(reason));
  ReportNewline(run);
  GiveUp(run, reason, record);
}

// Keeps the low 32 bits, so it is right for sizes below 4 GiB; 4294967301 would come out as 5.
// Larger files are what kTooLarge is for.
uint32_t SearchSizeOf(const FileIdentity& identity) { return static_cast<uint32_t>(identity.Size); }

int32_t SearchTimeOf(const FileIdentity& identity) {
  // The DOS format counts years from 1980 in the top seven bits, so dates from 2044 on come out
  // negative. Compare such values for equality, not for order. Its seconds go in steps of two.
  return static_cast<int32_t>(PackDosDateTime(static_cast<time_t>(identity.ModifiedSeconds)));
}

}  // namespace hpw
