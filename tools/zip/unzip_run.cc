#include "unzip_run.h"

#include <zip.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "archive_tool.h"
#include "member_reader.h"
#include "platform/archiver_listing.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"
#include "zip_error_text.h"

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
  size_t cut = stored.find_last_of("/\\:");
  std::string last = DosUpper(cut == std::string::npos ? stored : stored.substr(cut + 1));
  return tool::MatchesAnySpec(last, patterns);
}

std::string ListLine(const std::string& name, const zip_stat_t& st) {
  uint32_t packed = PackDosDateTime(st.mtime);
  char line[96];
  std::snprintf(line, sizeof line, "  %-12s %10llu  %04u-%02u-%02u %02u:%02u", name.c_str(),
                static_cast<unsigned long long>(st.size), 1980 + (packed >> 25),
                (packed >> 21) & 15, (packed >> 16) & 31, (packed >> 11) & 31, (packed >> 5) & 63);
  return line;
}

void ReadAndUse(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, const std::string& name,
                UnzipMode mode, UnzipReport* report) {
  MemberBytes member = ReadMember(archive, index, st.size);
  if (member.Outcome == kReadCrcError) return Warn(report, listing::CrcFailureWarning(name));
  if (member.Outcome != kReadOk) return Warn(report, "member " + name + " cannot be read: " + member.Why);
  if (mode == kUnzipTest) {
    report->Lines.push_back("  Testing: " + name + "  OK");
    ++report->Handled;
    return;
  }
  std::string why;
  if (!tool::WriteMemberFile(name, member.Bytes, PackDosDateTime(st.mtime), &why)) {
    Warn(report, "cannot write " + name + ": " + why);
    if (report->Incomplete.empty()) report->Incomplete = "not every member was written";
    return;
  }
  report->Lines.push_back("  Extracting: " + name);
  ++report->Handled;
}

void HandleMember(zip_t* archive, zip_uint64_t index, const UnzipRequest& request,
                  const std::set<std::string>& shared_names, UnzipReport* report) {
  zip_stat_t st;
  if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
    return Warn(report, "member " + std::to_string(index + 1) + " cannot be read: " +
                            ErrorText(zip_get_error(archive)));
  }
  std::string stored = st.name;
  if (IsFolderEntry(stored)) return;
  std::optional<std::string> name = tool::MemberDosName(stored);
  if (!name) {
    if (WantedInvalidName(stored, request.Patterns)) {
      Warn(report, "Skipping member " + tool::PrintableName(stored) + ": not a valid DOS file name");
    }
    return;
  }
  if (!tool::MatchesAnySpec(*name, request.Patterns)) return;
  if (request.Mode != kUnzipList && shared_names.count(*name) > 0) {
    return Warn(report, "skipping member " + tool::PrintableName(stored) +
                            ": another member has the same DOS name");
  }
  if (request.Mode == kUnzipList) {
    report->Lines.push_back(ListLine(*name, st));
    ++report->Handled;
    return;
  }
  if (st.encryption_method != ZIP_EM_NONE) return Warn(report, listing::EncryptedWarning(*name));
  ReadAndUse(archive, index, st, *name, request.Mode, report);
}

}  // namespace

UnzipReport RunUnzip(const UnzipRequest& request) {
  UnzipReport report;
  std::string host_path;
  if (!tool::ResolveArchivePath(request.ArchiveArgument, true, &host_path, &report.ArchiveProblem) ||
      !tool::StillTheExpectedBundle(host_path, &report.ArchiveProblem)) {
    return report;
  }
  int open_error = 0;
  zip_t* archive = zip_open(host_path.c_str(), ZIP_RDONLY, &open_error);
  if (archive == nullptr) {
    report.ArchiveProblem = OpenErrorText(open_error);
    return report;
  }
  report.ArchiveRead = true;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  report.Members = static_cast<int>(count);
  std::vector<std::string> stored_names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (stored != nullptr) stored_names.push_back(stored);
  }
  const std::set<std::string> shared_names = tool::SharedDosNames(stored_names);
  for (zip_int64_t i = 0; i < count; ++i) {
    HandleMember(archive, static_cast<zip_uint64_t>(i), request, shared_names, &report);
  }
  zip_discard(archive);
  // Checked after the last read: a bundle written to meanwhile may have
  // given members that are not what it now holds.
  std::string changed;
  if (!tool::StillTheExpectedBundle(host_path, &changed) && report.Incomplete.empty()) {
    report.Incomplete = changed;
  }
  return report;
}

}  // namespace hpw::zip
