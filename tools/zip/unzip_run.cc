/*
 * Carries out one UnzipRequest and gathers everything there is to say in an UnzipReport, printing
 * nothing. RunUnzip resolves the path and runs ReadArchive under GuardedRead; ReadArchive passes
 * the members in archive order to HandleMember, which filters them and either lists them or has
 * ReadAndUse test or extract them. A member that fails adds a warning and the run goes on with the
 * next.
 */
#include "zip/unzip_run.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/archive_path.h"
#include "common/member_file.h"
#include "common/member_name.h"
#include "handoff/archiver_handoff.h"
#include "platform/dos_names.h"
#include "zip/zip_reader.h"

namespace hpw::zip {
namespace {

void Warn(UnzipReport* report, const std::string& text) {
  report->Lines.push_back(listing::WarningLine("pkunzip", text));
  report->Warnings = true;
}

bool IsFolderEntry(const std::string& stored) {
  return !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
}

// A name that is not a valid DOS name is still matched, as far as it goes,
// so that a skipped member the caller asked for does not go unmentioned.
bool WantedInvalidName(const std::string& stored, const std::vector<std::string>& patterns) {
  // For "docs/long name.text" the cut is at 4, and "LONG NAME.TEXT" is matched.
  size_t cut = stored.find_last_of("/\\:");
  std::string last = DosUpper(cut == std::string::npos ? stored : stored.substr(cut + 1));
  return tool::MatchesAnySpec(last, patterns);
}

std::string ListLine(const std::string& name, const StoredMember& member) {
  // The date fills the upper 16 bits and the time the lower: 0x586573C0 gives 44, 3, 5, 14 and 30,
  // shown as 2024-03-05 14:30. The lowest five bits, the seconds, are not shown.
  uint32_t packed = static_cast<uint32_t>(member.Info.dosDate);
  char line[96];
  std::snprintf(line, sizeof line, "  %-12s %10llu  %04u-%02u-%02u %02u:%02u", name.c_str(),
                static_cast<unsigned long long>(member.Info.uncompressed_size),
                1980 + (packed >> 25), (packed >> 21) & 15, (packed >> 16) & 31,
                (packed >> 11) & 31, (packed >> 5) & 63);
  return line;
}

// Reads a member to its end without keeping it, for the CRC check.
bool ReadThrough(MemberRead* read, std::string* why) {
  tool::MemberSource source = SourceOf(read);
  char buffer[65536];
  for (;;) {
    size_t got = 0;
    if (!source.Fill(source.Context, buffer, sizeof buffer, &got, why)) return false;
    // A successful fill of no bytes marks the end of the member.
    if (got == 0) return true;
  }
}

// Testing and extracting draw on the same kind of source, so read errors are told apart in one
// place for both.
void ReadAndUse(ZipReader* reader, size_t index, const std::string& name, UnzipMode mode,
                UnzipReport* report) {
  MemberRead read;
  std::string why;
  if (!OpenMember(reader, index, false, &read, &why)) {
    return Warn(report, "member " + name + " cannot be read: " + why);
  }
  bool ok = mode == kUnzipTest ? ReadThrough(&read, &why)
                               : tool::WriteMemberFile(name, SourceOf(&read),
                                                       reader->Members[index].Info.dosDate, &why);
  CloseMember(&read);
  if (!ok) {
    // A false ok does not say which side failed; read.Outcome does. What is left after the two
    // read cases is a failed write, the only failure here that makes the report incomplete.
    if (read.Outcome == kReadCrcError) return Warn(report, listing::CrcFailureWarning(name));
    if (read.Outcome == kReadFailed)
      return Warn(report, "member " + name + " cannot be read: " + why);
    Warn(report, "cannot write " + name + ": " + why);
    if (report->Incomplete.empty()) report->Incomplete = "not every member was written";
    return;
  }
  report->Lines.push_back(mode == kUnzipTest ? "  Testing: " + name + "  OK"
                                             : "  Extracting: " + name);
  // Reached on success only, so failed members stay out of the summary's count.
  ++report->Handled;
}

// The order of the checks decides what is mentioned: the patterns are applied before the
// shared-name and encryption checks, so a member nobody asked for raises no warning.
void HandleMember(ZipReader* reader, size_t index, const UnzipRequest& request,
                  const std::set<std::string>& shared_names, UnzipReport* report) {
  const StoredMember& member = reader->Members[index];
  const std::string& stored = member.Name;
  if (IsFolderEntry(stored)) return;
  std::optional<std::string> name = tool::MemberDosName(stored);
  if (!name) {
    if (WantedInvalidName(stored, request.Patterns)) {
      Warn(report,
           "Skipping member " + tool::PrintableName(stored) + ": not a valid DOS file name");
    }
    return;
  }
  if (!tool::MatchesAnySpec(*name, request.Patterns)) return;
  // Every member sharing the name is skipped, not just the later ones, since each would be written
  // to the same file. Listing writes nothing and shows them all.
  if (request.Mode != kUnzipList && shared_names.count(*name) > 0) {
    return Warn(report, "skipping member " + tool::PrintableName(stored) +
                            ": another member has the same DOS name");
  }
  if (request.Mode == kUnzipList) {
    report->Lines.push_back(ListLine(*name, member));
    ++report->Handled;
    return;
  }
  // Comes after the listing branch, so encrypted members are still listed.
  if (IsEncrypted(member)) return Warn(report, listing::EncryptedWarning(*name));
  ReadAndUse(reader, index, *name, request.Mode, report);
}

void ReadArchive(const std::string& host_path, const UnzipRequest& request, UnzipReport* report) {
  ZipReader reader;
  if (!OpenZip(host_path, &reader, &report->ArchiveProblem)) return;
  report->ArchiveRead = true;
  // Counts every entry, folders and unmatched members too, so Handled can be lower without any
  // warning.
  report->Members = static_cast<int>(reader.Members.size());
  std::vector<std::string> stored_names;
  for (const StoredMember& member : reader.Members) stored_names.push_back(member.Name);
  // Needs the names of all members, so it is worked out before the first one is handled.
  const std::set<std::string> shared_names = tool::SharedDosNames(stored_names);
  for (size_t i = 0; i < reader.Members.size(); ++i) {
    HandleMember(&reader, i, request, shared_names, report);
  }
  CloseZip(&reader);
}

}  // namespace

UnzipReport RunUnzip(const UnzipRequest& request, const tool::BundleHandOff& hand_off) {
  UnzipReport report;
  std::string host_path;
  if (!tool::ResolveArchivePath(request.ArchiveArgument, true, &host_path,
                                &report.ArchiveProblem)) {
    report.Outcome =
        tool::UnresolvedArchive(hand_off, request.ArchiveArgument, report.ArchiveProblem);
    return report;
  }
  // Tells whether GuardedRead ran the callback at all; if not, its own reason becomes the
  // archive's problem.
  bool read = false;
  report.Outcome = tool::GuardedRead(host_path, hand_off, [&]() {
    read = true;
    ReadArchive(host_path, request, &report);
  });
  if (!read) {
    report.ArchiveProblem = report.Outcome.Why;
    return report;
  }
  // A bundle written to meanwhile may have given members that are not
  // what it now holds.
  if (report.Incomplete.empty()) report.Incomplete = report.Outcome.Why;
  // Incomplete is empty when all went well, so a reason is passed on only if something failed.
  report.Outcome = tool::AfterRead(report.Outcome,
                                   report.ArchiveRead ? report.Incomplete : report.ArchiveProblem);
  return report;
}

}  // namespace hpw::zip
