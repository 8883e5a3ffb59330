// The layout of an ARC archive: members, each a header and its data, ended
// by 1A 00. Header: 1A, method, name (13 bytes, NUL-terminated), compressed
// size (u32), DOS date, DOS time, CRC-16 (u16 each), original size (u32,
// missing for method 1). All little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hpw::arc {

constexpr uint8_t kHeaderMarker = 0x1A;
constexpr size_t kNameField = 13;
constexpr size_t kHeaderSize = 29;
constexpr size_t kOldHeaderSize = 25;   // method 1
constexpr size_t kMaxLeadingBytes = 3;  // e.g. a self-extractor's stub

enum ArcMethod : uint8_t {
  kMethodEnd = 0,
  kMethodOldStored = 1,
  kMethodStored = 2,
  kMethodPacked = 3,
  kMethodSqueezed = 4,
  kMethodCrunch5 = 5,
  kMethodCrunch6 = 6,
  kMethodCrunch7 = 7,
  kMethodCrunched = 8,
  kMethodSquashed = 9,
};

struct MemberHeader {
  uint8_t Method = kMethodStored;
  std::string Name;  // as stored, up to the first NUL, at most 12 bytes
  uint32_t CompressedSize = 0;
  uint16_t DosDate = 0;
  uint16_t DosTime = 0;
  uint16_t Crc = 0;
  uint32_t OriginalSize = 0;
};

struct ArchiveMember {
  MemberHeader Header;
  size_t Offset = 0;  // of the header's 1A
  size_t HeaderLength = 0;
  bool DataCut = false;  // the archive ends before the member's data does
  // The data as far as the archive holds it.
  size_t DataOffset() const { return Offset + HeaderLength; }
};

enum class ScanStatus : uint8_t {
  kOk,
  kNotArchive,  // no header at the start
  kBadHeader,   // no header, or a cut one, where a member should start
  kDataCut,     // the last member's data runs past the end of the file
};

struct ArchiveScan {
  ScanStatus Status = ScanStatus::kOk;
  std::vector<ArchiveMember> Members;
  size_t LeadingBytes = 0;     // skipped before the first header
  bool EndMissing = false;     // the data stopped without 1A 00
  bool TrailingBytes = false;  // something follows 1A 00 (ignored)
  size_t ErrorOffset = 0;      // where kBadHeader was met
};

// Splits an archive into its members. Accepts up to three bytes before the
// first header and a missing end marker, as other readers do; stops at the
// first damage and keeps the members before it.
ArchiveScan ScanArchive(std::string_view archive);

// The same over an archive file open as handle, of the given size: only the
// headers are read. False when reading the file failed.
bool ScanArchiveFile(int handle, uint64_t size, ArchiveScan* scan);

// Reads length bytes of an archive file from offset; false when it cannot.
bool ReadArchiveRange(int handle, uint64_t offset, size_t length, std::string* bytes);

// A stretch of an archive file read a piece at a time: a member's data as
// its decoder asks for it. Failed (with the errno) when reading failed or
// the file ended before the stretch did. Reads ahead a piece at a time and
// keeps what it read for the next stretch, so members taken in their
// order cost a read for every piece of the archive, not one per member.
struct ArchiveRangeReader {
  int Handle = -1;
  uint64_t Next = 0;  // the offset of the stretch's next byte
  uint64_t Left = 0;  // bytes of the stretch not yet handed on
  bool Failed = false;
  int Error = 0;
  std::string Buffer;  // bytes read, from the offset BufferStart on
  uint64_t BufferStart = 0;
  bool Positioned = false;  // the file's offset is FilePosition
  uint64_t FilePosition = 0;
};

// Starts on the stretch of length bytes from offset; what was read ahead
// for the stretch before serves this one where it reaches.
void StartArchiveRange(ArchiveRangeReader* reader, int handle, uint64_t offset, uint64_t length);
size_t PullArchiveRange(void* reader, char* out, size_t room);

// The bytes a member's data has in the archive (cut when DataCut).
std::string_view MemberData(std::string_view archive, const ArchiveMember& member);

// The whole stored member, header and data, for copying it unchanged.
std::string_view RawMember(std::string_view archive, const ArchiveMember& member);

// A 29-byte header (method 1 gets its 25-byte form). The name is cut to 12
// bytes and the field zero-filled.
std::string EncodeHeader(const MemberHeader& header);

constexpr std::string_view kArchiveEnd{"\x1A\x00", 2};

// Short text for a scan that failed, e.g. "not an ARC archive": it has to
// fit line 5 of pkxarc's listing, of which only 80 characters are read.
std::string ScanProblem(const ArchiveScan& scan);

}  // namespace hpw::arc
