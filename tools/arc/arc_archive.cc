#include "arc/arc_archive.h"

#include "arc/byte_order.h"

namespace hpw::arc {
namespace {

constexpr uint8_t kHighestMethod = kMethodSquashed;
constexpr uint8_t kSparkFlag = 0x80;  // Acorn Spark: 12 more header bytes
constexpr size_t kSparkExtra = 12;

size_t HeaderLengthFor(uint8_t method) {
  if (method == kMethodOldStored) return kOldHeaderSize;
  return (method & kSparkFlag) ? kHeaderSize + kSparkExtra : kHeaderSize;
}

bool IsEndMethod(uint8_t method) { return (method & ~kSparkFlag) == kMethodEnd; }

// Where the first header starts: at once, or after a short stub that ends
// where a marker and a known method (or the end) follow.
bool FindFirstHeader(std::string_view archive, size_t* start) {
  if (!archive.empty() && ByteAt(archive, 0) == kHeaderMarker) {
    *start = 0;
    return true;
  }
  for (size_t at = 1; at <= kMaxLeadingBytes && at + 1 < archive.size(); ++at) {
    if (ByteAt(archive, at) == kHeaderMarker && ByteAt(archive, at + 1) <= kHighestMethod) {
      *start = at;
      return true;
    }
  }
  return false;
}

MemberHeader DecodeHeader(std::string_view bytes, uint8_t method) {
  MemberHeader header;
  header.Method = method;
  std::string_view name = bytes.substr(2, kNameField - 1);  // byte 12 counts as NUL
  header.Name = std::string(name.substr(0, name.find('\0')));
  header.CompressedSize = ReadLe32(bytes, 15);
  header.DosDate = ReadLe16(bytes, 19);
  header.DosTime = ReadLe16(bytes, 21);
  header.Crc = ReadLe16(bytes, 23);
  header.OriginalSize = method == kMethodOldStored ? header.CompressedSize : ReadLe32(bytes, 25);
  return header;
}

}  // namespace

ArchiveScan ScanArchive(std::string_view archive) {
  ArchiveScan scan;
  size_t at = 0;
  if (!FindFirstHeader(archive, &at)) {
    scan.Status = ScanStatus::kNotArchive;
    return scan;
  }
  scan.LeadingBytes = at;
  for (;;) {
    if (at == archive.size()) {
      scan.EndMissing = true;
      return scan;
    }
    if (ByteAt(archive, at) != kHeaderMarker) break;
    if (at + 1 == archive.size()) {  // only the end marker's second byte is missing
      scan.EndMissing = true;
      return scan;
    }
    uint8_t method = ByteAt(archive, at + 1);
    if (IsEndMethod(method)) {
      scan.TrailingBytes = at + 2 < archive.size();
      return scan;
    }
    ArchiveMember member;
    member.Offset = at;
    member.HeaderLength = HeaderLengthFor(method);
    if (member.HeaderLength > archive.size() - at) break;
    member.Header = DecodeHeader(archive.substr(at, member.HeaderLength), method);
    size_t data_room = archive.size() - member.DataOffset();
    if (member.Header.CompressedSize > data_room) {
      member.DataCut = true;
      scan.Members.push_back(member);
      scan.Status = ScanStatus::kDataCut;
      return scan;
    }
    at = member.DataOffset() + member.Header.CompressedSize;
    scan.Members.push_back(member);
  }
  scan.Status = ScanStatus::kBadHeader;
  scan.ErrorOffset = at;
  return scan;
}

std::string_view MemberData(std::string_view archive, const ArchiveMember& member) {
  return archive.substr(member.DataOffset(), member.Header.CompressedSize);
}

std::string_view RawMember(std::string_view archive, const ArchiveMember& member) {
  return archive.substr(member.Offset, member.HeaderLength + member.Header.CompressedSize);
}

std::string EncodeHeader(const MemberHeader& header) {
  std::string bytes;
  bytes.reserve(kHeaderSize);
  bytes.push_back(static_cast<char>(kHeaderMarker));
  bytes.push_back(static_cast<char>(header.Method));
  std::string name = header.Name.substr(0, kNameField - 1);
  name.resize(kNameField, '\0');
  bytes += name;
  AppendLe32(&bytes, header.CompressedSize);
  AppendLe16(&bytes, header.DosDate);
  AppendLe16(&bytes, header.DosTime);
  AppendLe16(&bytes, header.Crc);
  if (header.Method != kMethodOldStored) AppendLe32(&bytes, header.OriginalSize);
  return bytes;
}

std::string ScanProblem(const ArchiveScan& scan) {
  switch (scan.Status) {
    case ScanStatus::kOk:
      return "";
    case ScanStatus::kNotArchive:
      return "not an ARC archive";
    case ScanStatus::kBadHeader:
      return "damaged at " + std::to_string(scan.ErrorOffset);
    case ScanStatus::kDataCut:
      return "last member cut off";
  }
  return "";
}

}  // namespace hpw::arc
