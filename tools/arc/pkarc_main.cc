// pkarc [-m] ARCHIVE FILESPEC...: adds the files the DOS file patterns name to
// the archive (-m: moves them), creating it when missing. A member of the
// same name is replaced; every other member is copied byte for byte. The
// new archive replaces the old one in one rename, and only then are moved
// files deleted, so a failure leaves the archive and the files as they were.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "arc/arc_archive.h"
#include "arc/member_codec.h"
#include "arc/method_choice.h"
#include "arc/tool_text.h"
#include "common/archive_tool.h"
#include "platform/dos_path.h"
#include "platform/program_info.h"

namespace hpw::arc {
namespace {

struct PkarcArguments {
  bool Move = false;
  std::string Archive;
  std::vector<std::string> Patterns;
};

// One member of the archive being written.
struct OutputMember {
  std::string SortName;  // the stored name: arc keeps members in strcmp order
  std::string Bytes;     // header and data
};

struct PkarcRun {
  PkarcArguments Arguments;
  std::string ArchivePath;  // host
  std::vector<tool::SourceFile> Sources;
  std::vector<OutputMember> Members;
  std::vector<std::string> Lines;
};

bool ParseArguments(int argc, char** argv, PkarcArguments* arguments) {
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    std::string option = argv[at];
    if (option == "-m" || option == "-M") {
      arguments->Move = true;
    } else if (option != "-a" && option != "-A") {
      return false;
    }
  }
  if (argc - at < 2) return false;
  arguments->Archive = argv[at++];
  for (; at < argc; ++at) arguments->Patterns.push_back(argv[at]);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsReplaced(const PkarcRun& run, const MemberHeader& header) {
  std::optional<std::string> dos_name = tool::MemberDosName(header.Name);
  std::string name = dos_name ? *dos_name : header.Name;
  return std::any_of(run.Sources.begin(), run.Sources.end(),
                     [&](const tool::SourceFile& source) { return source.DosName == name; });
}

// The members of the existing archive that stay, exactly as they are stored.
bool KeepOldMembers(PkarcRun* run, std::string* why) {
  struct stat info;
  if (stat(run->ArchivePath.c_str(), &info) != 0) {
    // A new archive, unless the walk named the bundle it read: then the
    // bundle has gone meanwhile (the mailer sent it) and must stay gone.
    if (errno == ENOENT && !tool::ExpectedBundleFromEnvironment().Given) return true;
    *why = run->Arguments.Archive + ": " + std::strerror(errno);
    return false;
  }
  std::string old_bytes;
  if (!tool::ReadArchiveFile(run->ArchivePath, &old_bytes, why)) {
    *why = run->Arguments.Archive + ": " + *why;
    return false;
  }
  ArchiveScan scan = ScanArchive(old_bytes);
  if (scan.Status != ScanStatus::kOk) {
    *why = run->Arguments.Archive + ": " + ScanProblem(scan);
    return false;
  }
  for (const ArchiveMember& member : scan.Members) {
    if (IsReplaced(*run, member.Header)) continue;
    run->Members.push_back({member.Header.Name, std::string(RawMember(old_bytes, member))});
  }
  return true;
}

// "  Adding: MSG1.TXT  Crunched  5120 -> 2204 bytes"
std::string AddedLine(const MemberHeader& header, size_t raw_size) {
  return "  Adding: " + header.Name + "  " + std::string(MethodName(header.Method)) + "  " +
         std::to_string(raw_size) + " -> " + std::to_string(header.CompressedSize) + " bytes";
}

bool AddSource(PkarcRun* run, const tool::SourceFile& source, std::string* why) {
  std::string raw;
  if (!tool::ReadWholeFile(source.HostPath, &raw, why)) return false;
  if (raw.size() > kMaxMemberSize) {
    *why = source.HostPath + ": too large for an archive member";
    return false;
  }
  EncodedMember encoded = EncodeMember(raw);
  MemberHeader header;
  header.Method = encoded.Method;
  header.Name = source.DosName;
  header.CompressedSize = static_cast<uint32_t>(encoded.Data.size());
  header.DosDate = static_cast<uint16_t>(source.DosDateTime >> 16);
  header.DosTime = static_cast<uint16_t>(source.DosDateTime & 0xFFFF);
  header.Crc = encoded.Crc;
  header.OriginalSize = encoded.OriginalSize;
  run->Members.push_back({header.Name, EncodeHeader(header) + encoded.Data});
  run->Lines.push_back(AddedLine(header, raw.size()));
  return true;
}

bool CollectSources(PkarcRun* run, std::string* why) {
  std::vector<tool::SourceFile> found;
  if (!tool::CollectSourceFiles(run->Arguments.Patterns, &found, why)) return false;
  for (tool::SourceFile& source : found) {
    // The archive may lie among the files a pattern names; it never adds itself.
    if (!SameFile(source.HostPath, run->ArchivePath)) run->Sources.push_back(std::move(source));
  }
  if (run->Sources.empty()) *why = "no files to add";
  return !run->Sources.empty();
}

std::string AssembleArchive(std::vector<OutputMember>* members) {
  std::stable_sort(
      members->begin(), members->end(),
      [](const OutputMember& a, const OutputMember& b) { return a.SortName < b.SortName; });
  std::string archive;
  for (const OutputMember& member : *members) archive += member.Bytes;
  archive += kArchiveEnd;
  return archive;
}

bool UpdateArchive(PkarcRun* run, std::string* why) {
  if (!tool::ResolveArchivePath(run->Arguments.Archive, false, &run->ArchivePath, why)) {
    return false;
  }
  if (!CollectSources(run, why) || !KeepOldMembers(run, why)) return false;
  for (const tool::SourceFile& source : run->Sources) {
    if (!AddSource(run, source, why)) return false;
  }
  if (!tool::ReplaceFileAtomically(run->ArchivePath, AssembleArchive(&run->Members), why)) {
    return false;
  }
  run->Lines.push_back("Archive " + run->Arguments.Archive + ": " +
                       std::to_string(run->Members.size()) + " members");
  return !run->Arguments.Move || tool::EraseSources(run->Sources, why);
}

int RunPkarc(int argc, char** argv) {
  PkarcRun run;
  if (!ParseArguments(argc, argv, &run.Arguments)) {
    std::fputs("usage: pkarc [-m] ARCHIVE FILESPEC...\r\n", stderr);
    return 1;
  }
  std::string why;
  if (!UpdateArchive(&run, &why)) {
    std::fprintf(stderr, "pkarc: %s\r\n", why.c_str());
    return 1;
  }
  return WriteLines(stdout, run.Lines) ? 0 : 1;
}

}  // namespace
}  // namespace hpw::arc

constexpr const char* kUsage =
    "Usage: pkarc [-m] ARCHIVE FILESPEC...\n"
    "Adds files to an ARC archive (-m moves them into it), for hopward.\n"
    "See hpwcmd(1).\n";

int main(int argc, char** argv) {
  int status = 0;
  if (hpw::AnswerInfoWord(argc, argv, "pkarc", kUsage, &status)) return status;
  hpw::StartDosPlatform(argv[0]);
  return hpw::arc::RunPkarc(argc, argv);
}
