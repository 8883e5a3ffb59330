/*
 * Reads and writes the framing of ARC archives. One templated scan walks from header to header,
 * over bytes held in memory or over a file, and records the members, how the archive ended and
 * where it stopped making sense. The views and ranges handed out afterwards rest on the offsets
 * and lengths found by that scan. Long stretches of a file are pulled in pieces through a reader
 * that must be started first and that keeps its buffer and file position between stretches.
 */
#include "arc/arc_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "arc/byte_order.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace hpw::arc {
namespace {

constexpr uint8_t kHighestMethod = kMethodSquashed;
constexpr uint8_t kSparkFlag = 0x80;  // Acorn Spark: 12 more header bytes
constexpr size_t kSparkExtra = 12;

// The result decides where a member's data begins and so where the next header is looked for.
// Method 0x82, for example, has the Spark flag set and gets kHeaderSize + 12.
size_t HeaderLengthFor(uint8_t method) {
  if (method == kMethodOldStored) return kOldHeaderSize;
  return (method & kSparkFlag) ? kHeaderSize + kSparkExtra : kHeaderSize;
}

// The flag is cleared before comparing, so an end marker with the Spark bit set also closes the
// archive.
bool IsEndMethod(uint8_t method) { return (method & ~kSparkFlag) == kMethodEnd; }

// The archive's bytes held whole.
struct HeldBytes {
  std::string_view Archive;
  size_t size() const { return Archive.size(); }
  uint8_t At(size_t at) const { return ByteAt(Archive, at); }
  std::string Slice(size_t at, size_t length) const {
    return std::string(Archive.substr(at, length));
  }
};

// The archive's bytes read from a file as the scan asks for them: headers
// only, a small window at a time, never the members' data.
class FileBytes {
 public:
  FileBytes(int handle, size_t size) : handle_(handle), size_(size) {}
  size_t size() const { return size_; }
  bool Failed() const { return failed_; }
  // Needs at < size(), since Load subtracts at from the size. After a failed read the missing
  // bytes come back as zero, so a scan's result counts only once Failed() has been checked.
  uint8_t At(size_t at) const {
    Load(at, 1);
    return at - start_ < window_.size() ? static_cast<uint8_t>(window_[at - start_]) : 0;
  }
  std::string Slice(size_t at, size_t length) const {
    Load(at, length);
    // Reached when the archive ends inside the slice or the slice is longer than a window. The
    // zeros keep the asked length, so fixed offsets can still be read.
    if (at < start_ || at - start_ + length > window_.size()) return std::string(length, '\0');
    return window_.substr(at - start_, length);
  }

 private:
  static constexpr size_t kWindow = 65536;
  void Load(size_t at, size_t length) const {
    if (at >= start_ && at - start_ + length <= window_.size()) return;
    start_ = at;
    // The window begins at the asked byte and is clipped at the archive's end: in a 100000-byte
    // file, a load at 70000 holds 30000 bytes.
    window_.assign(std::min(kWindow, size_ - at), '\0');
    int64_t position = 0;
    size_t have = 0;
    if (ActiveFileOps().Seek(handle_, static_cast<int64_t>(at), SEEK_SET, &position) != kDosOk)
      failed_ = true;
    while (!failed_ && have < window_.size()) {
      size_t got = 0;
      if (ActiveFileOps().Read(handle_, window_.data() + have, window_.size() - have, &got) !=
              kDosOk ||
          got == 0) {
        // A read of nothing before the window is full means the file is shorter than the size
        // given, which counts as a failure.
        failed_ = true;
        break;
      }
      have += got;
    }
  }
  int handle_;
  size_t size_;
  // Mutable because the scan takes its source as const, while reading through this one moves the
  // window.
  mutable size_t start_ = 0;
  mutable std::string window_;
  mutable bool failed_ = false;
};

// Where the first header starts: at once, or after a short stub that ends
// where a marker and a known method (or the end) follow.
template <typename Bytes>
bool FindFirstHeader(const Bytes& archive, size_t* start) {
  if (archive.size() > 0 && archive.At(0) == kHeaderMarker) {
    *start = 0;
    return true;
  }
  // The loop stops one byte short of the end because a marker counts here only together with the
  // method byte after it.
  for (size_t at = 1; at <= kMaxLeadingBytes && at + 1 < archive.size(); ++at) {
    if (archive.At(at) == kHeaderMarker && archive.At(at + 1) <= kHighestMethod) {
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
  // The old stored form has no original size field; its data is not compressed, so both sizes are
  // the same.
  header.OriginalSize = method == kMethodOldStored ? header.CompressedSize : ReadLe32(bytes, 25);
  return header;
}

template <typename Bytes>
ArchiveScan ScanBytes(const Bytes& archive) {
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
    if (archive.At(at) != kHeaderMarker) break;
    if (at + 1 == archive.size()) {  // only the end marker's second byte is missing
      scan.EndMissing = true;
      return scan;
    }
    uint8_t method = archive.At(at + 1);
    if (IsEndMethod(method)) {
      scan.TrailingBytes = at + 2 < archive.size();
      return scan;
    }
    ArchiveMember member;
    member.Offset = at;
    member.HeaderLength = HeaderLengthFor(method);
    // Must come before the slice and decode, and it keeps the subtraction for data_room from
    // wrapping.
    if (member.HeaderLength > archive.size() - at) break;
    member.Header = DecodeHeader(archive.Slice(at, member.HeaderLength), method);
    size_t data_room = archive.size() - member.DataOffset();
    // The size is compared with the room left, not added to the offset first. With data starting
    // at 129 of 200 bytes there is room for 71, so a member claiming 80 is cut; it is still
    // listed, as the last one.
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

}  // namespace

ArchiveScan ScanArchive(std::string_view archive) { return ScanBytes(HeldBytes{archive}); }

// The scan is filled in even when false is returned, but then it may rest on zeros in place of
// unread bytes.
bool ScanArchiveFile(int handle, uint64_t size, ArchiveScan* scan) {
  FileBytes bytes(handle, static_cast<size_t>(size));
  *scan = ScanBytes(bytes);
  return !bytes.Failed();
}

// Loops because one read may return less than asked. On false, the string still has the full
// length but only its front may hold archive bytes.
bool ReadArchiveRange(int handle, uint64_t offset, size_t length, std::string* bytes) {
  bytes->assign(length, '\0');
  int64_t position = 0;
  if (ActiveFileOps().Seek(handle, static_cast<int64_t>(offset), SEEK_SET, &position) != kDosOk)
    return false;
  size_t have = 0;
  while (have < length) {
    size_t got = 0;
    if (ActiveFileOps().Read(handle, bytes->data() + have, length - have, &got) != kDosOk)
      return false;
    if (got == 0) {
      errno = EIO;  // the archive ends before the range: no call set errno
      return false;
    }
    have += got;
  }
  return true;
}

void StartArchiveRange(ArchiveRangeReader* reader, int handle, uint64_t offset, uint64_t length) {
  // With the same handle the buffer and position are kept, so a stretch starting inside the last
  // piece needs no new read. This relies on nothing else moving that handle's file position
  // between pulls.
  if (reader->Handle != handle) {
    reader->Buffer.clear();
    reader->Positioned = false;
  }
  reader->Handle = handle;
  reader->Next = offset;
  reader->Left = length;
  reader->Failed = false;
  reader->Error = 0;
}

namespace {

constexpr size_t kRangePiece = 65536;

// Reads the piece that starts at the stretch's next byte; false on failure.
bool ReadRangePiece(ArchiveRangeReader* reader) {
  if (!reader->Positioned || reader->FilePosition != reader->Next) {
    int64_t position = 0;
    reader->Positioned = ActiveFileOps().Seek(reader->Handle, static_cast<int64_t>(reader->Next),
                                              SEEK_SET, &position) == kDosOk;
    if (!reader->Positioned) {
      reader->Failed = true;
      reader->Error = errno;
      return false;
    }
    reader->FilePosition = reader->Next;
  }
  // A whole piece is asked for even if less of the stretch is left; the surplus can serve the next
  // stretch.
  reader->Buffer.resize(kRangePiece);
  reader->BufferStart = reader->Next;
  size_t got = 0;
  bool read =
      ActiveFileOps().Read(reader->Handle, reader->Buffer.data(), kRangePiece, &got) == kDosOk;
  reader->Buffer.resize(read ? got : 0);
  reader->FilePosition += reader->Buffer.size();
  if (!read || got == 0) {
    // At the end of the file the position is still known, but after a failed read it is not, so
    // the next piece must seek again.
    reader->Positioned = read;
    reader->Failed = true;
    reader->Error = read ? EIO : errno;  // the archive ended before the stretch: no call set errno
    return false;
  }
  return true;
}

}  // namespace

// May return less than room, and returns 0 both at the end of the stretch and on failure; Failed
// tells them apart.
size_t PullArchiveRange(void* context, char* out, size_t room) {
  auto* reader = static_cast<ArchiveRangeReader*>(context);
  if (reader->Failed || reader->Left == 0 || room == 0) return 0;
  bool buffered = reader->Next >= reader->BufferStart &&
                  reader->Next - reader->BufferStart < reader->Buffer.size();
  if (!buffered && !ReadRangePiece(reader)) return 0;
  size_t at = static_cast<size_t>(reader->Next - reader->BufferStart);
  // With a full piece starting at 1000 and Next at 66000, at is 65000 and 536 bytes remain, so a
  // call with room for 4096 gets 536 and the following one reads a new piece.
  size_t count = std::min(room, reader->Buffer.size() - at);
  if (count > reader->Left) count = static_cast<size_t>(reader->Left);
  std::copy_n(reader->Buffer.data() + at, count, out);
  reader->Next += count;
  reader->Left -= count;
  return count;
}

// The view borrows from the archive, which must outlive it. For a member marked DataCut, substr
// stops at the archive's end, so the view is shorter than CompressedSize.
std::string_view MemberData(std::string_view archive, const ArchiveMember& member) {
  return archive.substr(member.DataOffset(), member.Header.CompressedSize);
}

std::string_view RawMember(std::string_view archive, const ArchiveMember& member) {
  return archive.substr(member.Offset, member.HeaderLength + member.Header.CompressedSize);
}

// Fields go out in the order DecodeHeader reads them, so the two must change together.
std::string EncodeHeader(const MemberHeader& header) {
  std::string bytes;
  bytes.reserve(kHeaderSize);
  bytes.push_back(static_cast<char>(kHeaderMarker));
  bytes.push_back(static_cast<char>(header.Method));
  // Cutting to one less than the field leaves room for at least one NUL after the longest name.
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

// An empty string means the status is kOk. A missing end marker or trailing bytes are not reported
// here; callers read those from the scan's own fields.
std::string ScanProblem(const ArchiveScan& scan) {
  switch (scan.Status) {
    case ScanStatus::kOk: return "";
    case ScanStatus::kNotArchive: return "not an ARC archive";
    case ScanStatus::kBadHeader: return "damaged at " + std::to_string(scan.ErrorOffset);
    case ScanStatus::kDataCut: return "last member cut off";
  }
  return "";
}

}  // namespace hpw::arc
