#include "arc/pkxarc_run.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arc/arc_archive.h"
#include "arc/member_codec.h"
#include "arc/tool_text.h"
#include "common/archive_path.h"
#include "common/bundle_replace.h"
#include "common/host_file.h"
#include "common/member_file.h"
#include "common/member_name.h"
#include "common/program_start.h"
#include "handoff/archiver_handoff.h"
#include "platform/dos_error.h"
#include "platform/dos_time.h"
#include "platform/file_ops.h"
#include "platform/program_info.h"

namespace hpw::arc {
namespace {

enum class Action { kExtract, kTest, kList };

struct PkxarcArguments {
  Action What = Action::kExtract;
  std::string Archive;  // as given: it is echoed on line 5
  std::vector<std::string> Patterns;
};

// The counts of line 5 and the member lines, gathered before printing since
// the summary comes first.
struct PkxarcRun {
  PkxarcArguments Arguments;
  int Archive = -1;  // the archive file, open for reading
  // A small archive is read whole, once; a larger one a header and a piece
  // of a member at a time.
  bool Held = false;
  std::string HeldBytes;
  std::unique_ptr<MemberDecoder> Decoder;  // used again for every member
  ArchiveRangeReader Reader;               // the same
  std::vector<std::string> MemberLines;
  std::set<std::string> SharedNames;  // DOS names several members fold to
  int Handled = 0;                    // extracted, or tested intact
  bool Failed = false;
  bool Unreadable = false;  // no archive could be read at all
  // Not every member that was to be written was written, or the bundle
  // changed while it was read: the work is not done, and the listing
  // carries no summary.
  std::string Incomplete;
  tool::BundleOutcome Outcome;  // the answer for the walk
};

constexpr int kExitUnreadable = 2;
// Archives up to this size are read in one go; bundles mostly are.
constexpr uint64_t kHeldArchiveSize = 262144;
constexpr int kExitIncomplete = 4;

bool ParseArguments(int argc, char** argv, PkxarcArguments* arguments) {
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    std::string option = argv[at];
    if (option == "-t" || option == "-T") {
      arguments->What = Action::kTest;
    } else if (option == "-v" || option == "-V") {
      arguments->What = Action::kList;
    } else if (option != "-x" && option != "-X") {
      return false;
    }
  }
  if (at >= argc) return false;
  arguments->Archive = argv[at++];
  for (; at < argc; ++at) arguments->Patterns.push_back(argv[at]);
  return true;
}

void Warn(PkxarcRun* run, const std::string& text) {
  run->MemberLines.push_back(listing::WarningLine("pkxarc", text));
  run->Failed = true;
}

uint32_t PackedDateTime(const MemberHeader& header) {
  // A date of 0 means the member has none; the file then gets today's.
  if (header.DosDate == 0) return PackDosDateTime(std::time(nullptr));
  return static_cast<uint32_t>(header.DosDate) << 16 | header.DosTime;
}

std::string ListLine(const ArchiveMember& member, const std::string& dos_name) {
  const MemberHeader& h = member.Header;
  char line[128];
  std::snprintf(line, sizeof line, "  %-12s %10lu  %-8.8s %10lu  %04d-%02d-%02d %02d:%02d  %04x",
                dos_name.c_str(), static_cast<unsigned long>(h.OriginalSize),
                std::string(MethodName(h.Method)).c_str(),
                static_cast<unsigned long>(h.CompressedSize), 1980 + (h.DosDate >> 9),
                (h.DosDate >> 5) & 15, h.DosDate & 31, h.DosTime >> 11, (h.DosTime >> 5) & 63,
                h.Crc);
  return line;
}

// Why a matching member cannot be decoded at all, or empty.
std::string SkipReason(const ArchiveMember& member) {
  const MemberHeader& header = member.Header;
  if (member.DataCut) return "data runs past the end of the archive";
  if (!IsKnownMethod(header.Method)) return "unknown method " + std::to_string(header.Method);
  if (header.OriginalSize > kMaxMemberSize) {
    return "too large (" + std::to_string(header.OriginalSize) + " bytes)";
  }
  return "";
}

// A member's bytes, decoded as the file they go to takes them.
struct DecodedMember {
  MemberDecoder* Decoder;
  ArchiveRangeReader* Reader;  // nullptr when the archive is held
};

bool FillFromDecoder(void* context, char* buffer, size_t size, size_t* got, std::string* why) {
  auto* member = static_cast<DecodedMember*>(context);
  *got = PullMember(member->Decoder, buffer, size);
  if (member->Reader != nullptr && member->Reader->Failed) {
    *why = "cannot read the archive";  // told as a read failure by the caller
    return false;
  }
  return true;
}

void ExtractOrTest(PkxarcRun* run, const ArchiveMember& member, const std::string& dos_name) {
  const MemberHeader& header = member.Header;
  ArchiveRangeReader* reader = &run->Reader;
  MemorySource held;
  ByteSource data;
  if (run->Held) {
    held.Rest = MemberData(run->HeldBytes, member);
    data = SourceOf(&held);
  } else {
    StartArchiveRange(reader, run->Archive, member.DataOffset(), header.CompressedSize);
    data = ByteSource{reader, PullArchiveRange};
  }
  if (!run->Decoder) run->Decoder = std::make_unique<MemberDecoder>();
  StartMemberDecoder(run->Decoder.get(), header.Method, data, header.OriginalSize);
  bool testing = run->Arguments.What == Action::kTest;
  // A damaged member is written all the same: the caller decides what to
  // do with it, and the archive still holds the original.
  DecodedMember decoded{run->Decoder.get(), run->Held ? nullptr : reader};
  std::string why;
  bool written =
      testing || tool::WriteMemberFile(dos_name, tool::MemberSource{&decoded, FillFromDecoder},
                                       PackedDateTime(header), &why);
  DecodeStatus status = FinishMemberDecoder(run->Decoder.get());
  if (reader->Failed) {
    Warn(run, "member " + dos_name + " cannot be read: " + tool::ErrnoText(reader->Error));
    if (!testing && run->Incomplete.empty()) run->Incomplete = "not every member was written";
    return;
  }
  bool intact = MemberIntact(header, status, run->Decoder->Size, run->Decoder->Crc);
  if (testing && intact) run->MemberLines.push_back("  Testing: " + dos_name + "  OK");
  if (!testing) run->MemberLines.push_back("  Extracting: " + dos_name);
  if (!intact) Warn(run, listing::CrcFailureWarning(dos_name));
  if (testing) {
    if (intact) ++run->Handled;
    return;
  }
  if (!written) {
    Warn(run, "cannot write " + dos_name + ": " + why);
    if (run->Incomplete.empty()) run->Incomplete = "not every member was written";
    return;
  }
  ++run->Handled;
}

void HandleMember(PkxarcRun* run, const ArchiveMember& member) {
  std::optional<std::string> dos_name = tool::MemberDosName(member.Header.Name);
  if (!dos_name) {
    Warn(run, "skipping member " + tool::PrintableName(member.Header.Name) +
                  ": not a valid DOS file name");
    return;
  }
  if (!tool::MatchesAnySpec(*dos_name, run->Arguments.Patterns)) return;
  if (run->Arguments.What != Action::kList && run->SharedNames.count(*dos_name) > 0) {
    Warn(run, "skipping member " + tool::PrintableName(member.Header.Name) +
                  ": another member has the same DOS name");
    return;
  }
  if (run->Arguments.What == Action::kList) {
    run->MemberLines.push_back(ListLine(member, *dos_name));
    return;
  }
  std::string skip = SkipReason(member);
  if (!skip.empty()) {
    Warn(run, "skipping member " + *dos_name + ": " + skip);
    return;
  }
  ExtractOrTest(run, member, *dos_name);
}

std::string Summary(const PkxarcRun& run, const ArchiveScan& scan) {
  std::string summary = std::to_string(scan.Members.size()) + " members";
  std::string handled = std::to_string(run.Handled);
  if (run.Arguments.What == Action::kExtract) summary += ", " + handled + " extracted";
  if (run.Arguments.What == Action::kTest) summary += ", " + handled + " tested OK";
  if (scan.Status != ScanStatus::kOk) summary += "; " + ScanProblem(scan);
  return summary;
}

void NoteArchiveQuirks(PkxarcRun* run, const ArchiveScan& scan) {
  if (scan.LeadingBytes > 0) {
    run->MemberLines.push_back("pkxarc: note: " + std::to_string(scan.LeadingBytes) +
                               " bytes before the first member ignored");
  }
  if (scan.EndMissing) run->MemberLines.push_back("pkxarc: note: the archive has no end marker");
  if (scan.TrailingBytes) {
    run->MemberLines.push_back("pkxarc: note: bytes after the end marker ignored");
  }
}

// Reads the archive at host and handles its members; the text after
// "Reading archive ARG: " when no archive could be read, else the summary.
// Scans the open archive: held whole when it is small, else by its headers.
bool ScanOpenArchive(PkxarcRun* run, ArchiveScan* scan) {
  HostFileInfo info;
  if (ActiveFileOps().HandleStat(run->Archive, &info) != kDosOk) return false;
  if (info.Size > kHeldArchiveSize) return ScanArchiveFile(run->Archive, info.Size, scan);
  if (!ReadArchiveRange(run->Archive, 0, static_cast<size_t>(info.Size), &run->HeldBytes))
    return false;
  run->Held = true;
  *scan = ScanArchive(run->HeldBytes);
  return true;
}

std::string ReadMembers(PkxarcRun* run, const std::string& host) {
  std::string why;
  run->Archive = tool::OpenForReading(host, &why);
  ArchiveScan scan;
  if (run->Archive < 0 || !ScanOpenArchive(run, &scan)) {
    if (why.empty()) why = "cannot read " + host + ": " + tool::ErrnoText(errno);
    run->Failed = run->Unreadable = true;
    return why;
  }
  if (scan.Status == ScanStatus::kNotArchive ||
      (scan.Status == ScanStatus::kBadHeader && scan.Members.empty())) {
    run->Failed = run->Unreadable = true;
    return ScanProblem(scan);
  }
  if (scan.Status != ScanStatus::kOk) run->Failed = true;
  NoteArchiveQuirks(run, scan);
  std::vector<std::string> stored_names;
  for (const ArchiveMember& member : scan.Members) stored_names.push_back(member.Header.Name);
  run->SharedNames = tool::SharedDosNames(stored_names);
  for (const ArchiveMember& member : scan.Members) HandleMember(run, member);
  return Summary(*run, scan);
}

// The text after "Reading archive ARG: ": the summary, or why there is none.
std::string ReadAndHandle(PkxarcRun* run, const tool::BundleHandOff& hand_off) {
  std::string host, why;
  if (!tool::ResolveArchivePath(run->Arguments.Archive, true, &host, &why)) {
    run->Failed = run->Unreadable = true;
    run->Outcome = tool::UnresolvedArchive(hand_off, run->Arguments.Archive, why);
    return why;
  }
  bool read = false;
  std::string text;
  run->Outcome = tool::GuardedRead(host, hand_off, [&]() {
    read = true;
    text = ReadMembers(run, host);
  });
  if (!read) {
    run->Failed = run->Unreadable = true;
    return run->Outcome.Why;
  }
  if (!run->Unreadable && run->Incomplete.empty()) run->Incomplete = run->Outcome.Why;
  run->Outcome = tool::AfterRead(run->Outcome, run->Unreadable ? text : run->Incomplete);
  if (run->Unreadable) return text;
  return run->Incomplete.empty() ? text : "incomplete, " + run->Incomplete;
}

}  // namespace

int RunPkxarc(int argc, char** argv, const tool::BundleHandOff& hand_off) {
  PkxarcRun run;
  if (!ParseArguments(argc, argv, &run.Arguments)) {
    tool::ReportOutcome(hand_off, tool::Failed("bad usage"));
    std::fputs("usage: pkxarc [-t|-v] ARCHIVE [FILESPEC...]\r\n", stderr);
    return 1;
  }
  std::string result = ReadAndHandle(&run, hand_off);
  if (run.Archive >= 0) tool::CloseHandle(run.Archive);
  std::vector<std::string> lines(std::begin(listing::kPkxarcBanner),
                                 std::end(listing::kPkxarcBanner));
  lines.push_back(listing::ArcSummaryLine(run.Arguments.Archive, result));
  lines.insert(lines.end(), run.MemberLines.begin(), run.MemberLines.end());
  if (!WriteLines(stdout, lines)) {
    tool::ReportOutcome(hand_off, tool::Failed("cannot write the listing"));
    return 1;
  }
  tool::ReportOutcome(hand_off, run.Outcome);
  if (run.Unreadable) return kExitUnreadable;
  if (!run.Incomplete.empty()) return kExitIncomplete;
  return run.Failed ? 1 : 0;
}

namespace {

constexpr const char* kUsage =
    "Usage: pkxarc [-t|-v] ARCHIVE [FILESPEC...]\n"
    "Extracts the members of an ARC archive into the current folder (-v lists\n"
    "them, -t tests them) and lists what it did, for hopward. See hpwcmd(1).\n";

}  // namespace

namespace {

int StartAndRun(int argc, char** argv, bool platform_started) {
  int status = 0;
  if (AnswerInfoWord(argc, argv, "pkxarc", kUsage, &status)) return status;
  return RunPkxarc(argc, argv, tool::StartArchiver(argv[0], platform_started));
}

}  // namespace

int PkxarcCommand(int argc, char** argv) { return StartAndRun(argc, argv, false); }

int PkxarcInStartedPlatform(int argc, char** argv) { return StartAndRun(argc, argv, true); }

}  // namespace hpw::arc
