#include "zip/archive_update.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>

#include "common/host_file.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "zip/member_lookup.h"
#include "zip/whole_member_codec.h"
#include "zip/zip_io.h"
#include "zip/zip_reader.h"

namespace hpw::zip {
namespace {

// Made by DOS (high byte 0), to version 2.0 of the format.
constexpr uLong kMadeByDos = 20;
constexpr uLong kDosArchiveAttribute = 0x20;
// zlib's level for members too large to hold whole: 6 packs mail text
// nearly as tight as 9 at a fraction of the time, and is what PKZIP and
// Info-ZIP use by default.
constexpr int kDeflateLevel = 6;
constexpr ZPOS64_T kLargestPlainSize = 0xFFFFFFFFu;  // beyond it, zip64 fields
constexpr uint64_t kCountRunOver = 0xFFFF;           // from it on, zip64 end records

// The state of one update.
struct UpdateWork {
  ZipReader Old;                 // no File when there is no old archive
  std::vector<long> ReplacedBy;  // per old member: the file that takes its place, or -1
  zipFile New = nullptr;
  OpenHandle* Output = nullptr;  // the file New writes to
  ArchiveUpdate* Result = nullptr;
  WholeMemberBounds Bounds;
  WholeCodec Codec;         // for the files deflated whole
  std::vector<char> Plain;  // the file being added, or its first part
};

bool Failed(UpdateWork* work, const std::string& why) {
  work->Result->Why = why;
  return false;
}

int Zip64For(ZPOS64_T size) { return size >= kLargestPlainSize ? 1 : 0; }

void PutLittleEndian(std::string* bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A member whose flags say a data descriptor follows its data (an
// encrypted member's check byte depends on that flag, so it must stay) gets
// one: minizip writes the sizes into the local header only. minizip places
// each entry where the file position is, so bytes written here are simply
// part of the member.
bool WriteDataDescriptor(UpdateWork* work, const StoredMember& member, bool zip64) {
  constexpr uLong kDescriptorFlag = 0x8;
  if ((member.Info.flag & kDescriptorFlag) == 0) return true;
  std::string descriptor;
  PutLittleEndian(&descriptor, 0x08074b50, 4);
  PutLittleEndian(&descriptor, member.Info.crc, 4);
  PutLittleEndian(&descriptor, member.Info.compressed_size, zip64 ? 8 : 4);
  PutLittleEndian(&descriptor, member.Info.uncompressed_size, zip64 ? 8 : 4);
  return AppendToStream(work->Output, descriptor.data(), descriptor.size());
}

// Copies a member's stored bytes and its description unchanged.
bool CopyMember(UpdateWork* work, size_t index) {
  const StoredMember& member = work->Old.Members[index];
  MemberRead read;
  std::string why;
  if (!OpenMember(&work->Old, index, true, &read, &why))
    return Failed(work, member.Name + ": " + why);
  int local_size = unzGetLocalExtrafield(work->Old.File, nullptr, 0);
  std::string local_extra(local_size > 0 ? static_cast<size_t>(local_size) : 0, '\0');
  if (local_size > 0) unzGetLocalExtrafield(work->Old.File, local_extra.data(), local_extra.size());
  zip_fileinfo info{};
  info.dosDate = member.Info.dosDate;
  info.internal_fa = member.Info.internal_fa;
  info.external_fa = member.Info.external_fa;
  const int method = static_cast<int>(member.Info.compression_method);
  const std::string comment = member.Comment;
  const bool zip64 =
      Zip64For(member.Info.uncompressed_size) || Zip64For(member.Info.compressed_size);
  int status = zipOpenNewFileInZip4_64(
      work->New, member.Name.c_str(), &info, local_extra.data(),
      static_cast<uInt>(local_extra.size()), member.CentralExtra.data(),
      static_cast<uInt>(member.CentralExtra.size()), comment.empty() ? nullptr : comment.c_str(),
      method, 0, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, member.Info.version,
      member.Info.flag, zip64);
  if (status != ZIP_OK) {
    CloseMember(&read);
    return Failed(work, member.Name + ": cannot copy the member");
  }
  char buffer[65536];
  for (;;) {
    size_t got = 0;
    if (!FillFromMember(&read, buffer, sizeof buffer, &got, &why)) {
      return Failed(work, member.Name + ": " + why);
    }
    if (got == 0) break;
    if (zipWriteInFileInZip(work->New, buffer, static_cast<unsigned>(got)) != ZIP_OK) {
      CloseMember(&read);
      return Failed(work, "cannot write the new archive: " + tool::ErrnoText(errno));
    }
  }
  if (zipCloseFileInZipRaw64(work->New, member.Info.uncompressed_size, member.Info.crc) != ZIP_OK ||
      !WriteDataDescriptor(work, member, zip64)) {
    return Failed(work, "cannot write the new archive: " + tool::ErrnoText(errno));
  }
  return true;
}

// Reads the file up to one byte past the largest one deflated whole into
// work->Plain; *complete when that was all of it. size_hint: the size the
// host reported, where it did.
bool ReadUpToLimit(UpdateWork* work, int handle, const std::string& host_path, uint64_t size_hint,
                   bool* complete, std::string* why) {
  std::vector<char>& plain = work->Plain;
  const uint64_t limit = work->Bounds.Largest;
  const size_t most = static_cast<size_t>(limit) + 1;
  plain.clear();  // what it held is not copied when it grows
  plain.resize(static_cast<size_t>(std::min<uint64_t>(size_hint, limit)) + 1);
  size_t held = 0;
  *complete = false;
  while (held < most) {
    if (held == plain.size()) plain.resize(std::min(most, 2 * plain.size()));
    size_t got = 0;
    if (!tool::ReadPiece(handle, host_path, plain.data() + held, plain.size() - held, &got, why))
      return false;
    if (got == 0) {
      *complete = true;
      break;
    }
    held += got;
  }
  plain.resize(held);
  return true;
}

zip_fileinfo NewMemberInfo(const tool::SourceFile& file) {
  zip_fileinfo info{};
  info.dosDate = file.DosDateTime;
  info.external_fa = kDosArchiveAttribute;
  return info;
}

// A file larger than the limit, or one whose deflated bytes did not fit
// their buffer, through zlib's stream: what was read of it (work->Plain)
// first, then the rest piece by piece.
bool AddStreamedFile(UpdateWork* work, const tool::SourceFile& file, int handle, bool sized,
                     uint64_t size) {
  const zip_fileinfo info = NewMemberInfo(file);
  int status = zipOpenNewFileInZip4_64(work->New, file.DosName.c_str(), &info, nullptr, 0, nullptr,
                                       0, nullptr, Z_DEFLATED, kDeflateLevel, 0, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByDos, 0,
                                       sized ? Zip64For(size) : 1);
  bool ok = status == ZIP_OK;
  std::string why;
  if (!ok) why = file.DosName + ": cannot add the member";
  const char* piece = work->Plain.data();
  size_t got = work->Plain.size();
  char buffer[65536];
  if (ok && got == 0) {
    piece = buffer;
    ok = tool::ReadPiece(handle, file.HostPath, buffer, sizeof buffer, &got, &why);
  }
  while (ok && got > 0) {
    if (zipWriteInFileInZip(work->New, piece, static_cast<unsigned>(got)) != ZIP_OK) {
      why = "cannot write the new archive: " + tool::ErrnoText(errno);
      ok = false;
      break;
    }
    piece = buffer;
    ok = tool::ReadPiece(handle, file.HostPath, buffer, sizeof buffer, &got, &why);
  }
  if (status == ZIP_OK && zipCloseFileInZip(work->New) != ZIP_OK && ok) {
    why = "cannot write the new archive: " + tool::ErrnoText(errno);
    ok = false;
  }
  return ok || Failed(work, why);
}

// Room for a held file's deflated bytes: what it can take at worst, as far
// as the bounds allow.
size_t DeflatedRoom(UpdateWork* work, size_t size) {
  const uint64_t left = work->Bounds.Buffers > size ? work->Bounds.Buffers - size : 0;
  return static_cast<size_t>(std::min<uint64_t>(DeflateBound(&work->Codec, size), left));
}

// A file held whole in work->Plain, deflated in one call and stored as it
// comes out; streamed from what is held when its deflated bytes do not fit.
bool AddWholeFile(UpdateWork* work, const tool::SourceFile& file, int handle) {
  const std::vector<char>& plain = work->Plain;
  DeflatedBytes packed;
  const DeflateOutcome deflated = DeflateWhole(&work->Codec, plain.data(), plain.size(),
                                               DeflatedRoom(work, plain.size()), &packed);
  if (deflated == kDeflateOutOfMemory)
    return Failed(work, file.DosName + ": cannot compress the member: out of memory");
  if (deflated == kDeflatedTooLarge) {
    packed = DeflatedBytes{};
    return AddStreamedFile(work, file, handle, true, plain.size());
  }
  const zip_fileinfo info = NewMemberInfo(file);
  // The level given only sets the header's deflate option bits ("normal").
  if (zipOpenNewFileInZip4_64(work->New, file.DosName.c_str(), &info, nullptr, 0, nullptr, 0,
                              nullptr, Z_DEFLATED, kDeflateLevel, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByDos, 0, 0) != ZIP_OK)
    return Failed(work, file.DosName + ": cannot add the member");
  const uint32_t crc = Crc32Of(plain.data(), plain.size());
  if (zipWriteInFileInZip(work->New, packed.Bytes.get(), static_cast<unsigned>(packed.Size)) !=
          ZIP_OK ||
      zipCloseFileInZipRaw64(work->New, plain.size(), crc) != ZIP_OK)
    return Failed(work, "cannot write the new archive: " + tool::ErrnoText(errno));
  return true;
}

// Compresses a file into a new member under its DOS name: whole when it
// fits the bounds, streamed otherwise, so memory stays bounded. The size
// the directory search saw sizes the buffer (the host is asked when there
// is none); a file larger than the limit is not read ahead at all, and a
// streamed one gets zip64 fields by its size as the host has it then.
bool AddFile(UpdateWork* work, const tool::SourceFile& file) {
  std::string why;
  int handle = tool::OpenForReading(file.HostPath, &why);
  if (handle < 0) return Failed(work, why);
  auto host_size = [&](uint64_t* size) {
    HostFileInfo host;
    if (ActiveFileOps().HandleStat(handle, &host) != kDosOk) return false;
    *size = host.Size;
    return true;
  };
  uint64_t size = 0;
  const bool seen = file.SizeSeen >= 0;
  bool sized = seen ? true : host_size(&size);
  if (seen) size = static_cast<uint64_t>(file.SizeSeen);
  constexpr uint64_t kUnknownSizeHint = 65536;
  bool ok = true;
  bool complete = false;
  if (sized && size > work->Bounds.Largest) {
    work->Plain.clear();
  } else {
    ok = ReadUpToLimit(work, handle, file.HostPath, sized ? size : kUnknownSizeHint, &complete,
                       &why);
    if (!ok) ok = Failed(work, why);
  }
  if (ok && complete) {
    ok = AddWholeFile(work, file, handle);
  } else if (ok) {
    if (seen) sized = host_size(&size);
    ok = AddStreamedFile(work, file, handle, sized, size);
  }
  tool::CloseHandle(handle);
  return ok;
}

// Which old member each file takes the place of, and which files are new.
void PlanReplacements(UpdateWork* work, const std::vector<tool::SourceFile>& files) {
  std::vector<std::string> stored;
  for (const StoredMember& member : work->Old.Members) stored.push_back(member.Name);
  work->ReplacedBy.assign(stored.size(), -1);
  for (size_t i = 0; i < files.size(); ++i) {
    long index = FindReplacedMember(stored, files[i].DosName);
    if (index >= 0) work->ReplacedBy[static_cast<size_t>(index)] = static_cast<long>(i);
    work->Result->Members.push_back({files[i].DosName, index >= 0});
  }
}

// The members in their order, replaced ones where they were, new ones last.
bool WriteMembers(UpdateWork* work, const std::vector<tool::SourceFile>& files) {
  for (size_t i = 0; i < work->Old.Members.size(); ++i) {
    long by = work->ReplacedBy[i];
    if (!(by >= 0 ? AddFile(work, files[static_cast<size_t>(by)]) : CopyMember(work, i)))
      return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (!work->Result->Members[i].Replaced && !AddFile(work, files[i])) return false;
  }
  return true;
}

bool WriteAt(int handle, uint64_t offset, const std::string& bytes) {
  int64_t at = 0;
  return ActiveFileOps().Seek(handle, static_cast<int64_t>(offset), SEEK_SET, &at) == kDosOk &&
         ActiveFileOps().Write(handle, bytes.data(), bytes.size()) == kDosOk;
}

// minizip writes the zip64 end records only for an archive past 4 GiB. One
// of 65,535 members or more needs them as well: the end record's count has
// 16 bits, and 0xFFFF in it says the zip64 end record holds the count. They
// go where the end record is, which follows them anew.
bool AddZip64EndRecords(int handle, uint64_t entries, uint64_t directory_at,
                        const std::string& comment) {
  constexpr uint32_t kEndRecord = 0x06054b50;
  constexpr uint32_t kZip64EndRecord = 0x06064b50;
  constexpr uint32_t kZip64EndLocator = 0x07064b50;
  constexpr uint64_t kEndRecordSize = 22;
  // Past 4 GiB minizip wrote them itself.
  if (directory_at >= kLargestPlainSize) return true;
  int64_t size = 0;
  if (ActiveFileOps().Seek(handle, 0, SEEK_END, &size) != kDosOk) return false;
  const uint64_t end_at = static_cast<uint64_t>(size) - kEndRecordSize - comment.size();
  const uint64_t directory_size = end_at - directory_at;
  std::string tail;
  PutLittleEndian(&tail, kZip64EndRecord, 4);
  PutLittleEndian(&tail, 44, 8);  // the record's size after this field
  PutLittleEndian(&tail, 45, 2);  // made by, and needed: version 4.5
  PutLittleEndian(&tail, 45, 2);
  PutLittleEndian(&tail, 0, 4);  // this disk, and the directory's
  PutLittleEndian(&tail, 0, 4);
  PutLittleEndian(&tail, entries, 8);
  PutLittleEndian(&tail, entries, 8);
  PutLittleEndian(&tail, directory_size, 8);
  PutLittleEndian(&tail, directory_at, 8);
  PutLittleEndian(&tail, kZip64EndLocator, 4);
  PutLittleEndian(&tail, 0, 4);  // the disk of the zip64 end record
  PutLittleEndian(&tail, end_at, 8);
  PutLittleEndian(&tail, 1, 4);  // disks
  PutLittleEndian(&tail, kEndRecord, 4);
  PutLittleEndian(&tail, 0, 4);  // this disk, and the directory's
  PutLittleEndian(&tail, 0xFFFF, 2);
  PutLittleEndian(&tail, 0xFFFF, 2);
  PutLittleEndian(&tail, directory_size, 4);
  PutLittleEndian(&tail, directory_at, 4);
  PutLittleEndian(&tail, comment.size(), 2);
  tail += comment;
  return WriteAt(handle, end_at, tail);
}

bool WriteArchive(UpdateWork* work, const std::vector<tool::SourceFile>& files,
                  const tool::NewArchive& out) {
  OpenHandle handle{out.Handle};
  work->Output = &handle;
  zlib_filefunc64_def functions = WritingFileFunctions(&handle);
  work->New = zipOpen2_64(out.HostPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (work->New == nullptr) return Failed(work, "cannot start the new archive");
  bool ok = WriteMembers(work, files);
  const uint64_t directory_at = StreamPosition(&handle);
  const char* comment = work->Old.Comment.empty() ? nullptr : work->Old.Comment.c_str();
  if (zipClose(work->New, comment) != ZIP_OK && ok) {
    ok = Failed(work, "cannot write the new archive: " + tool::ErrnoText(errno));
  }
  work->New = nullptr;
  uint64_t entries = work->Old.Members.size();
  for (const UpdatedMember& member : work->Result->Members) entries += member.Replaced ? 0 : 1;
  if (ok && entries >= kCountRunOver &&
      !AddZip64EndRecords(out.Handle, entries, directory_at, work->Old.Comment))
    ok = Failed(work, "cannot write the new archive's zip64 end: " + tool::ErrnoText(errno));
  return ok;
}

// The old archive's members (an empty file counts as none) and the files,
// into the new archive.
bool WriteUpdate(UpdateWork* work, const std::vector<tool::SourceFile>& files,
                 const tool::OldArchive& old, const tool::NewArchive& out, std::string* why) {
  if (old.Handle >= 0 && old.Size > 0 && !OpenZipFrom(old.Handle, &work->Old, why)) return false;
  PlanReplacements(work, files);
  const bool written = WriteArchive(work, files, out);
  CloseZip(&work->Old);
  FreeWholeCodec(&work->Codec);
  if (!written) *why = work->Result->Why;
  return written;
}

}  // namespace

ArchiveUpdate UpdateArchive(const std::string& host_path,
                            const std::vector<tool::SourceFile>& files,
                            const tool::BundleHandOff& hand_off, const WholeMemberBounds& bounds) {
  ArchiveUpdate result;
  UpdateWork work;
  work.Result = &result;
  work.Bounds = bounds;
  const tool::BundleOutcome outcome = tool::ReplaceBundle(
      host_path, hand_off,
      [&](const tool::OldArchive& old, const tool::NewArchive& out, std::string* why) {
        return WriteUpdate(&work, files, old, out, why);
      });
  result.Ok = outcome.Outcome == handoff::ArchiverOutcome::kPlaced;
  result.Why = outcome.Why;
  result.Outcome = outcome.Outcome;
  return result;
}

}  // namespace hpw::zip
