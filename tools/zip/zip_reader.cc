#include "zip/zip_reader.h"

#include <cstring>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "zip/zip_io.h"

namespace hpw::zip {
namespace {

// Mail bundles hold small files; anything bigger is refused, however large
// the archive claims the member to be.
constexpr uint64_t kLargestMember = uint64_t{1} << 30;

constexpr uLong kEncryptedFlag = 0x1;

bool ReadEntry(unzFile file, StoredMember* member) {
  if (unzGetFilePos64(file, &member->Position) != UNZ_OK) return false;
  if (unzGetCurrentFileInfo64(file, &member->Info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  member->Name.assign(member->Info.size_filename, '\0');
  member->CentralExtra.assign(member->Info.size_file_extra, '\0');
  member->Comment.assign(member->Info.size_file_comment, '\0');
  return unzGetCurrentFileInfo64(file, &member->Info, member->Name.data(), member->Name.size(),
                                 member->CentralExtra.data(), member->CentralExtra.size(),
                                 member->Comment.data(), member->Comment.size()) == UNZ_OK;
}

constexpr uint64_t kCountRunOver = 0xFFFF;
constexpr uint64_t kDirectoryEntryFixedSize = 46;
// What may follow the last entry of a central directory: the digital
// signature, the zip64 end record, or the end record.
constexpr uint32_t kAfterDirectory[] = {0x05054b50, 0x06064b50, 0x06054b50};

// The four bytes at offset, read from the archive past minizip.
bool SignatureAt(ZipReader* reader, uint64_t offset, uint32_t* signature) {
  const FileOps& ops = ActiveFileOps();
  const int handle = reader->Given.Handle;
  int64_t at = 0;
  unsigned char bytes[4];
  size_t got = 0;
  const bool read = ops.Seek(handle, static_cast<int64_t>(offset), SEEK_SET, &at) == kDosOk &&
                    ops.Read(handle, bytes, sizeof bytes, &got) == kDosOk && got == sizeof bytes;
  HostPositionMoved(&reader->Given);
  if (!read) return false;  // the bytes are not the archive's
  *signature = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
               uint32_t{bytes[3]} << 24;
  return true;
}

bool DirectoryEndsAfter(ZipReader* reader, const StoredMember& last) {
  const uint64_t end = last.Position.pos_in_zip_directory + kDirectoryEntryFixedSize +
                       last.Info.size_filename + last.Info.size_file_extra +
                       last.Info.size_file_comment;
  uint32_t signature = 0;
  if (!SignatureAt(reader, end, &signature)) return false;
  for (uint32_t after : kAfterDirectory) {
    if (signature == after) return true;
  }
  return false;
}

bool ReadDirectory(ZipReader* reader) {
  unz_global_info64 global;
  if (unzGetGlobalInfo64(reader->File, &global) != UNZ_OK) return false;
  if (global.size_comment > 0) {
    reader->Comment.assign(global.size_comment, '\0');
    int got = unzGetGlobalComment(reader->File, reader->Comment.data(), global.size_comment + 1);
    if (got < 0) return false;
    reader->Comment.resize(static_cast<size_t>(got));
  }
  if (global.number_entry == 0) return true;
  int status = unzGoToFirstFile(reader->File);
  while (status == UNZ_OK) {
    reader->Members.emplace_back();
    if (!ReadEntry(reader->File, &reader->Members.back())) return false;
    status = unzGoToNextFile(reader->File);
  }
  if (status == UNZ_END_OF_LIST_OF_FILE) return reader->Members.size() == global.number_entry;
  // A count of 0xFFFF may be a writer's count that ran over 16 bits, so
  // minizip reads entries until a header is none; that must be where the
  // directory ends, or it is damaged.
  return global.number_entry == kCountRunOver && reader->Members.size() >= kCountRunOver &&
         DirectoryEndsAfter(reader, reader->Members.back());
}

bool OpenWith(zlib_filefunc64_def functions, ZipReader* reader, std::string* why) {
  // The path is minizip's to pass on; the functions read the handle.
  reader->File = unzOpen2_64("", &functions);
  if (reader->File == nullptr) {
    *why = "not a zip archive";
    return false;
  }
  if (!ReadDirectory(reader)) {
    *why = "damaged zip archive";
    CloseZip(reader);
    return false;
  }
  return true;
}

// Deflated data that may be held whole, as its sizes are stated.
bool HoldsWhole(const StoredMember& member) {
  return member.Info.compression_method == Z_DEFLATED && !IsEncrypted(member) &&
         InflatesWhole(WholeMemberBounds{}, member.Info.uncompressed_size,
                       member.Info.compressed_size);
}

// A buffer of that size whose bytes are written next: what it held is not
// copied when it must grow.
void ResizeForWriting(std::vector<char>* buffer, size_t size) {
  buffer->clear();
  buffer->resize(size);
}

// The member's stored bytes into reader->Packed.
bool ReadStoredWhole(ZipReader* reader, const StoredMember& member) {
  int method = 0, level = 0;
  if (unzGoToFilePos64(reader->File, &member.Position) != UNZ_OK ||
      unzOpenCurrentFile2(reader->File, &method, &level, 1) != UNZ_OK)
    return false;
  ResizeForWriting(&reader->Packed, member.Info.compressed_size);
  size_t held = 0;
  while (held < reader->Packed.size()) {
    const int n = unzReadCurrentFile(reader->File, reader->Packed.data() + held,
                                     static_cast<unsigned>(reader->Packed.size() - held));
    if (n <= 0) break;
    held += static_cast<size_t>(n);
  }
  unzCloseCurrentFile(reader->File);
  return held == reader->Packed.size();
}

// The member inflated into reader->Unpacked, when it is deflated, small
// enough and sound; false leaves it to the stream.
bool InflatedWhole(ZipReader* reader, const StoredMember& member) {
  if (!HoldsWhole(member) || !ReadStoredWhole(reader, member)) return false;
  ResizeForWriting(&reader->Unpacked, member.Info.uncompressed_size);
  return InflateWhole(&reader->Codec, reader->Packed.data(), reader->Packed.size(),
                      reader->Unpacked.data(), reader->Unpacked.size()) &&
         Crc32Of(reader->Unpacked.data(), reader->Unpacked.size()) == member.Info.crc;
}

}  // namespace

// The archive is opened first and looked at only when it cannot be: an
// entry that is there but cannot be read as a file is no zip archive.
bool OpenZip(const std::string& host_path, ZipReader* reader, std::string* why) {
  const FileOps& ops = ActiveFileOps();
  int handle = -1;
  if (ops.Open(host_path.c_str(), kOpenRead, &handle) != kDosOk) {
    HostFileInfo info;
    *why = ops.Stat(host_path.c_str(), &info) == kDosOk ? "not a zip archive" : "file not found";
    return false;
  }
  reader->OwnsGiven = true;
  if (OpenZipFrom(handle, reader, why)) return true;
  CloseZip(reader);
  return false;
}

bool OpenZipFrom(int handle, ZipReader* reader, std::string* why) {
  reader->Given.Handle = handle;
  return OpenWith(ReadingFileFunctions(&reader->Given), reader, why);
}

void CloseZip(ZipReader* reader) {
  if (reader->File != nullptr) unzClose(reader->File);
  reader->File = nullptr;
  if (reader->OwnsGiven && reader->Given.Handle >= 0) ActiveFileOps().Close(reader->Given.Handle);
  reader->OwnsGiven = false;
  reader->Given.Handle = -1;
  FreeWholeCodec(&reader->Codec);
}

bool IsEncrypted(const StoredMember& member) { return (member.Info.flag & kEncryptedFlag) != 0; }

bool OpenMember(ZipReader* reader, size_t index, bool raw, MemberRead* read, std::string* why) {
  const StoredMember& member = reader->Members[index];
  *read = MemberRead{};
  read->File = reader->File;
  read->Raw = raw;
  read->Expected = raw ? member.Info.compressed_size : member.Info.uncompressed_size;
  if (!raw && member.Info.uncompressed_size > kLargestMember) {
    *why = "too large to extract";
    return false;
  }
  if (!raw && InflatedWhole(reader, member)) {
    read->Whole = true;
    read->WholeBytes = reader->Unpacked.data();
    read->Open = true;
    return true;
  }
  if (unzGoToFilePos64(reader->File, &member.Position) != UNZ_OK) {
    *why = "its directory entry cannot be read";
    return false;
  }
  int method = 0, level = 0;
  int status = unzOpenCurrentFile2(reader->File, &method, &level, raw ? 1 : 0);
  if (status != UNZ_OK) {
    *why = status == UNZ_BADZIPFILE ? "damaged member header" : "unsupported compression method";
    return false;
  }
  read->Open = true;
  return true;
}

bool FillFromMember(void* context, char* buffer, size_t size, size_t* got, std::string* why) {
  MemberRead* read = static_cast<MemberRead*>(context);
  *got = 0;
  if (!read->Open) return true;
  if (read->Whole) {
    const uint64_t left = read->Expected - read->WholeAt;
    *got = static_cast<size_t>(left < size ? left : size);
    if (*got > 0) std::memcpy(buffer, read->WholeBytes + read->WholeAt, *got);
    read->WholeAt += *got;
    read->Seen = read->WholeAt;
    read->Open = *got > 0;
    return true;
  }
  const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  int n = unzReadCurrentFile(read->File, buffer, piece);
  if (n < 0) {
    CloseMember(read);
    read->Outcome = kReadFailed;
    *why = n == UNZ_ERRNO ? "cannot read the archive" : "damaged compressed data";
    return false;
  }
  if (n > 0) {
    read->Seen += static_cast<unsigned>(n);
    *got = static_cast<size_t>(n);
    return true;
  }
  // The end: minizip checks the CRC when the member is closed.
  read->Open = false;
  int status = unzCloseCurrentFile(read->File);
  if (!read->Raw && status == UNZ_CRCERROR) {
    read->Outcome = kReadCrcError;
    *why = "fails CRC check";
    return false;
  }
  if (read->Seen != read->Expected) {
    read->Outcome = kReadFailed;
    *why = "less data than the archive states";
    return false;
  }
  return true;
}

tool::MemberSource SourceOf(MemberRead* read) { return tool::MemberSource{read, FillFromMember}; }

void CloseMember(MemberRead* read) {
  if (read->Open && !read->Whole) unzCloseCurrentFile(read->File);
  read->Open = false;
}

}  // namespace hpw::zip
