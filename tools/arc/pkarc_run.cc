#include "arc/pkarc_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arc/arc_archive.h"
#include "arc/member_codec.h"
#include "arc/method_choice.h"
#include "arc/tool_text.h"
#include "common/archive_path.h"
#include "common/bundle_replace.h"
#include "common/host_file.h"
#include "common/member_name.h"
#include "common/program_start.h"
#include "common/source_files.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/program_info.h"

namespace hpw::arc {
namespace {

struct PkarcArguments {
  bool Move = false;
  std::string Archive;
  std::vector<std::string> Patterns;
};

// One member of the archive being written: a member of the old archive,
// copied as it is stored, or a file, compressed when its turn comes. Only
// one member's bytes are held at a time.
struct OutputMember {
  std::string SortName;  // the stored name: arc keeps members in strcmp order
  bool FromOld = false;
  uint64_t Offset = 0;  // of a kept member in the old archive
  size_t Length = 0;    // its header and data
  size_t Source = 0;    // else: the file's index among the sources
};

struct PkarcRun {
  PkarcArguments Arguments;
  std::string ArchivePath;  // host
  int OldArchive = -1;      // open while the new one is written (the replace owns it)
  std::vector<tool::SourceFile> Sources;
  std::vector<OutputMember> Members;
  std::vector<std::string> AddedLines;  // per source, in the sources' order
  std::vector<std::string> Lines;
  // A source file read whole: a buffer of kHeldFileSize + 1 bytes, made
  // once, of which HeldSize are the file's.
  std::unique_ptr<char[]> Held;
  size_t HeldSize = 0;
  std::string Kept;     // a large file's crunched data, while it is small enough
  std::string Pending;  // bytes for the new archive not yet written
  const tool::NewArchive* Out = nullptr;
  std::string WriteWhy;  // why writing the new archive failed
};

// Files up to this size are read once and encoded whole; larger ones are
// read twice, to measure and then to write, a piece at a time.
constexpr size_t kHeldFileSize = 1 << 20;
constexpr size_t kFilePiece = 65536;
// The crunched data of such a file is kept while it takes at most this
// much, so that a crunched member (text mostly is) is read once.
constexpr size_t kKeptCrunchedSize = 2 << 20;
// The new archive is written in pieces of about this size.
constexpr size_t kWritePiece = 65536;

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

// True when the host path names the file archive describes.
bool IsTheArchive(const std::string& host_path, const HostFileInfo& archive) {
  HostFileInfo info;
  return ActiveFileOps().Stat(host_path.c_str(), &info) == kDosOk &&
         info.Device == archive.Device && info.Inode == archive.Inode;
}

bool IsReplaced(const PkarcRun& run, const MemberHeader& header) {
  std::optional<std::string> dos_name = tool::MemberDosName(header.Name);
  std::string name = dos_name ? *dos_name : header.Name;
  return std::any_of(run.Sources.begin(), run.Sources.end(),
                     [&](const tool::SourceFile& source) { return source.DosName == name; });
}

// The members of the existing archive that stay, exactly as they are stored.
bool KeepOldMembers(PkarcRun* run, const tool::OldArchive& old, std::string* why) {
  run->OldArchive = old.Handle;
  if (old.Handle < 0) return true;
  ArchiveScan scan;
  if (!ScanArchiveFile(old.Handle, old.Size, &scan)) {
    *why = "cannot read " + run->ArchivePath + ": " + std::strerror(errno);
    return false;
  }
  if (scan.Status != ScanStatus::kOk) {
    *why = run->Arguments.Archive + ": " + ScanProblem(scan);
    return false;
  }
  for (const ArchiveMember& member : scan.Members) {
    if (IsReplaced(*run, member.Header)) continue;
    run->Members.push_back({member.Header.Name, true, member.Offset,
                            member.HeaderLength + member.Header.CompressedSize, 0});
  }
  return true;
}

// "  Adding: MSG1.TXT  Crunched  5120 -> 2204 bytes"
std::string AddedLine(const MemberHeader& header, size_t raw_size) {
  return "  Adding: " + header.Name + "  " + std::string(MethodName(header.Method)) + "  " +
         std::to_string(raw_size) + " -> " + std::to_string(header.CompressedSize) + " bytes";
}

// Writes what waits for the new archive.
bool FlushOut(PkarcRun* run) {
  bool written =
      run->Pending.empty() || tool::WriteToArchive(*run->Out, run->Pending, &run->WriteWhy);
  run->Pending.clear();
  return written;
}

// Bytes for the new archive, gathered into writes of about kWritePiece.
bool PutOut(PkarcRun* run, std::string_view bytes) {
  if (run->Pending.size() + bytes.size() > kWritePiece && !FlushOut(run)) return false;
  if (bytes.size() >= kWritePiece) return tool::WriteToArchive(*run->Out, bytes, &run->WriteWhy);
  run->Pending.append(bytes);
  return true;
}

MemberHeader SourceHeader(const tool::SourceFile& source, uint8_t method, uint64_t data_size,
                          uint16_t crc, uint64_t original_size) {
  MemberHeader header;
  header.Method = method;
  header.Name = source.DosName;
  header.CompressedSize = static_cast<uint32_t>(data_size);
  header.DosDate = static_cast<uint16_t>(source.DosDateTime >> 16);
  header.DosTime = static_cast<uint16_t>(source.DosDateTime & 0xFFFF);
  header.Crc = crc;
  header.OriginalSize = static_cast<uint32_t>(original_size);
  return header;
}

// Reads the open file into run->Held, up to kHeldFileSize bytes; *whole
// when it ended there.
bool ReadHeld(PkarcRun* run, int handle, const std::string& host_path, bool* whole,
              std::string* why) {
  constexpr size_t kRoom = kHeldFileSize + 1;  // one more tells a larger file
  if (!run->Held) run->Held.reset(new char[kRoom]);
  size_t have = 0;
  for (;;) {
    size_t got = 0;
    if (!tool::ReadPiece(handle, host_path, run->Held.get() + have, kRoom - have, &got, why))
      return false;
    have += got;
    if (got == 0 || have == kRoom) break;
  }
  run->HeldSize = have;
  *whole = have <= kHeldFileSize;
  return true;
}

// A source file read from its start for each pass.
struct SourceInput {
  int Handle;
  const std::string* HostPath;
  std::string Why;  // of a failed read
};

bool RewindSource(void* context) {
  auto* input = static_cast<SourceInput*>(context);
  int64_t position = 0;
  if (ActiveFileOps().Seek(input->Handle, 0, SEEK_SET, &position) == kDosOk) return true;
  input->Why = "cannot read " + *input->HostPath + ": " + std::strerror(errno);
  return false;
}

bool ReadSource(void* context, char* buffer, size_t size, size_t* got) {
  auto* input = static_cast<SourceInput*>(context);
  return tool::ReadPiece(input->Handle, *input->HostPath, buffer, size, got, &input->Why);
}

bool WriteData(void* context, std::string_view bytes) {
  return PutOut(static_cast<PkarcRun*>(context), bytes);
}

bool TooLarge(const tool::SourceFile& source, uint64_t size, std::string* why) {
  if (size <= kMaxMemberSize) return false;
  *why = source.HostPath + ": too large for an archive member";
  return true;
}

// A file too large to hold, measured in one pass and written in another.
bool StreamSource(PkarcRun* run, const tool::SourceFile& source, int handle, MemberHeader* header,
                  std::string* why) {
  SourceInput input{handle, &source.HostPath, ""};
  RawInput raw{&input, RewindSource, ReadSource};
  MemberPlan plan;
  StreamStatus planned = PlanMember(raw, kFilePiece, &plan, &run->Kept, kKeptCrunchedSize);
  if (planned != StreamStatus::kOk) {
    *why = input.Why;
    return false;
  }
  if (TooLarge(source, plan.OriginalSize, why)) return false;
  *header = SourceHeader(source, plan.Method, plan.DataSize, plan.Crc, plan.OriginalSize);
  if (!PutOut(run, EncodeHeader(*header))) {
    *why = run->WriteWhy;
    return false;
  }
  if (plan.Method == kMethodCrunched && plan.CrunchedKept) {
    bool written = PutOut(run, run->Kept);
    if (!written) *why = run->WriteWhy;
    return written;
  }
  switch (WritePlannedMember(raw, plan, kFilePiece, DataOutput{run, WriteData})) {
    case StreamStatus::kOk: break;
    case StreamStatus::kReadFailed: *why = input.Why; return false;
    case StreamStatus::kWriteFailed: *why = run->WriteWhy; return false;
    case StreamStatus::kChanged:
      *why = source.HostPath + ": changed while it was read";
      return false;
  }
  return true;
}

// The stored form of a file, header and compressed data, for the new archive.
bool EncodeSource(PkarcRun* run, size_t index, std::string* why) {
  const tool::SourceFile& source = run->Sources[index];
  int handle = tool::OpenForReading(source.HostPath, why);
  if (handle < 0) return false;
  // The size the search saw is a hint: a file it saw large is streamed at
  // once, any other is read until it ends.
  bool whole = false;
  MemberHeader header;
  bool ok = source.SizeSeen > static_cast<int64_t>(kHeldFileSize) ||
            ReadHeld(run, handle, source.HostPath, &whole, why);
  if (ok && whole) {
    EncodedMember encoded = EncodeMember(std::string_view(run->Held.get(), run->HeldSize));
    header = SourceHeader(source, encoded.Method, encoded.Data.size(), encoded.Crc,
                          encoded.OriginalSize);
    ok = PutOut(run, EncodeHeader(header)) && PutOut(run, encoded.Data);
    if (!ok) *why = run->WriteWhy;
  } else if (ok) {
    ok = StreamSource(run, source, handle, &header, why);
  }
  tool::CloseHandle(handle);
  if (ok) run->AddedLines[index] = AddedLine(header, header.OriginalSize);
  return ok;
}

// A kept member, copied from the old archive in pieces.
bool CopyOldMember(PkarcRun* run, const OutputMember& member, std::string* why) {
  constexpr size_t kPiece = 65536;
  std::string piece;
  for (size_t done = 0; done < member.Length; done += piece.size()) {
    if (!ReadArchiveRange(run->OldArchive, member.Offset + done,
                          std::min(kPiece, member.Length - done), &piece)) {
      *why = "cannot read " + run->ArchivePath + ": " + std::strerror(errno);
      return false;
    }
    if (!PutOut(run, piece)) {
      *why = run->WriteWhy;
      return false;
    }
  }
  return true;
}

bool WriteMembers(PkarcRun* run, const tool::NewArchive& out, std::string* why) {
  std::stable_sort(
      run->Members.begin(), run->Members.end(),
      [](const OutputMember& a, const OutputMember& b) { return a.SortName < b.SortName; });
  run->Out = &out;
  for (const OutputMember& member : run->Members) {
    bool copied =
        member.FromOld ? CopyOldMember(run, member, why) : EncodeSource(run, member.Source, why);
    if (!copied) return false;
  }
  if (PutOut(run, kArchiveEnd) && FlushOut(run)) return true;
  *why = run->WriteWhy;
  return false;
}

bool CollectSources(PkarcRun* run, std::string* why) {
  std::vector<tool::SourceFile> found;
  if (!tool::CollectSourceFiles(run->Arguments.Patterns, &found, why)) return false;
  // The archive may lie among the files a pattern names; it never adds
  // itself. One that does not exist yet is none of them.
  HostFileInfo archive;
  bool exists = ActiveFileOps().Stat(run->ArchivePath.c_str(), &archive) == kDosOk;
  for (tool::SourceFile& source : found) {
    if (!exists || !IsTheArchive(source.HostPath, archive))
      run->Sources.push_back(std::move(source));
  }
  if (run->Sources.empty()) *why = "no files to add";
  return !run->Sources.empty();
}

bool WriteArchive(PkarcRun* run, const tool::OldArchive& old, const tool::NewArchive& out,
                  std::string* why) {
  if (!KeepOldMembers(run, old, why)) return false;
  for (size_t i = 0; i < run->Sources.size(); ++i)
    run->Members.push_back({run->Sources[i].DosName, false, 0, 0, i});
  run->AddedLines.assign(run->Sources.size(), std::string());
  return WriteMembers(run, out, why);
}

// The archive with the sources added; false with *why, which the walk has
// been told when it asked, on failure.
bool UpdateArchive(PkarcRun* run, const tool::BundleHandOff& hand_off, std::string* why) {
  if (!tool::ResolveArchivePath(run->Arguments.Archive, false, &run->ArchivePath, why) ||
      !CollectSources(run, why)) {
    tool::ReportOutcome(hand_off, tool::Failed(*why));
    return false;
  }
  const tool::BundleOutcome outcome = tool::ReplaceBundle(
      run->ArchivePath, hand_off,
      [run](const tool::OldArchive& old, const tool::NewArchive& out, std::string* reason) {
        return WriteArchive(run, old, out, reason);
      });
  run->OldArchive = -1;  // closed by the replace
  if (outcome.Outcome != handoff::ArchiverOutcome::kPlaced) {
    *why = outcome.Why;
    return false;
  }
  run->Lines = run->AddedLines;
  run->Lines.push_back("Archive " + run->Arguments.Archive + ": " +
                       std::to_string(run->Members.size()) + " members");
  return !run->Arguments.Move || tool::EraseSources(run->Sources, why);
}

}  // namespace

int RunPkarc(int argc, char** argv, const tool::BundleHandOff& hand_off) {
  PkarcRun run;
  if (!ParseArguments(argc, argv, &run.Arguments)) {
    tool::ReportOutcome(hand_off, tool::Failed("bad usage"));
    std::fputs("usage: pkarc [-m | -a] ARCHIVE FILESPEC...\r\n", stderr);
    return 1;
  }
  std::string why;
  if (!UpdateArchive(&run, hand_off, &why)) {
    std::fprintf(stderr, "pkarc: %s\r\n", why.c_str());
    return 1;
  }
  return WriteLines(stdout, run.Lines) ? 0 : 1;
}

namespace {

constexpr const char* kUsage =
    "Usage: pkarc [-m | -a] ARCHIVE FILESPEC...\n"
    "Adds files to an ARC archive (-a, as without an option) or moves them\n"
    "into it (-m), for hopward.\n"
    "See hpwcmd(1).\n";

}  // namespace

namespace {

int StartAndRun(int argc, char** argv, bool platform_started) {
  int status = 0;
  if (AnswerInfoWord(argc, argv, "pkarc", kUsage, &status)) return status;
  return RunPkarc(argc, argv, tool::StartArchiver(argv[0], platform_started));
}

}  // namespace

int PkarcCommand(int argc, char** argv) { return StartAndRun(argc, argv, false); }

int PkarcInStartedPlatform(int argc, char** argv) { return StartAndRun(argc, argv, true); }

}  // namespace hpw::arc
