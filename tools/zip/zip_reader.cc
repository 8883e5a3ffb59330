#include "zip/zip_reader.h"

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
  return status == UNZ_END_OF_LIST_OF_FILE && reader->Members.size() == global.number_entry;
}

bool OpenWith(const std::string& host_path, zlib_filefunc64_def functions, ZipReader* reader,
              std::string* why) {
  reader->File = unzOpen2_64(host_path.c_str(), &functions);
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

}  // namespace

bool OpenZip(const std::string& host_path, ZipReader* reader, std::string* why) {
  HostFileInfo info;
  if (ActiveFileOps().Stat(host_path.c_str(), &info) != kDosOk) {
    *why = "file not found";
    return false;
  }
  return OpenWith(host_path, ReadingFileFunctions(), reader, why);
}

bool OpenZipFrom(int handle, ZipReader* reader, std::string* why) {
  reader->Given.Handle = handle;
  return OpenWith("", ReadingFileFunctions(&reader->Given), reader, why);
}

void CloseZip(ZipReader* reader) {
  if (reader->File != nullptr) unzClose(reader->File);
  reader->File = nullptr;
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
  if (read->Open) unzCloseCurrentFile(read->File);
  read->Open = false;
}

}  // namespace hpw::zip
