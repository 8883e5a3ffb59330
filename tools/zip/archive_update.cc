#include "archive_update.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "member_lookup.h"
#include "platform/dos_time.h"
#include "zip_error_text.h"

namespace hpw::zip {
namespace {

constexpr zip_uint8_t kDosHost = ZIP_OPSYS_DOS;
constexpr zip_uint32_t kDosArchiveAttribute = 0x20;
// libzip deflates at level 9 unless told; 6 packs mail text nearly as tight
// at a fraction of the time, and is what PKZIP and Info-ZIP use by default.
constexpr zip_uint32_t kDeflateLevel = 6;

// The state of one update: the archive being edited and the file contents
// that libzip reads only when the archive is closed.
struct UpdateWork {
  zip_t* Archive = nullptr;
  std::deque<std::string> Contents;  // a deque never moves what it holds
  ArchiveUpdate* Result = nullptr;
};

bool Failed(UpdateWork* work, const std::string& why) {
  work->Result->Why = why;
  return false;
}

// Renames first: once zip_file_replace has taken the data, a later failure
// could no longer tell who frees it.
bool PutInPlace(UpdateWork* work, const std::string& name, zip_source_t* data, zip_int64_t index) {
  zip_uint64_t at = static_cast<zip_uint64_t>(index);
  const char* stored = zip_get_name(work->Archive, at, ZIP_FL_ENC_RAW);
  if (stored == nullptr) return false;
  if (name != stored && zip_file_rename(work->Archive, at, name.c_str(), ZIP_FL_ENC_CP437) != 0) {
    return false;
  }
  return zip_file_replace(work->Archive, at, data, 0) == 0;
}

// The attributes of a member that now holds the file. A replaced member
// keeps none of its own: the new content is not encrypted, whatever
// protected the old.
bool DescribeMember(UpdateWork* work, zip_uint64_t at, const tool::SourceFile& file) {
  zip_t* archive = work->Archive;
  return zip_file_set_encryption(archive, at, ZIP_EM_NONE, nullptr) == 0 &&
         zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, kDeflateLevel) == 0 &&
         zip_file_set_mtime(archive, at, UnpackDosDateTime(file.DosDateTime), 0) == 0 &&
         zip_file_set_external_attributes(archive, at, 0, kDosHost, kDosArchiveAttribute) == 0;
}

bool AddFile(UpdateWork* work, const tool::SourceFile& file) {
  std::string why;
  work->Contents.emplace_back();
  std::string& bytes = work->Contents.back();
  if (!tool::ReadWholeFile(file.HostPath, &bytes, &why)) return Failed(work, why);
  zip_source_t* data = zip_source_buffer(work->Archive, bytes.data(), bytes.size(), 0);
  if (data == nullptr) return Failed(work, ErrorText(zip_get_error(work->Archive)));
  zip_int64_t index = FindReplacedMember(work->Archive, file.DosName);
  bool replaced = index >= 0;
  bool placed = replaced ? PutInPlace(work, file.DosName, data, index)
                         : (index = zip_file_add(work->Archive, file.DosName.c_str(), data,
                                                 ZIP_FL_ENC_CP437)) >= 0;
  if (!placed) {
    zip_source_free(data);
    return Failed(work, file.DosName + ": " + ErrorText(zip_get_error(work->Archive)));
  }
  zip_uint64_t at = static_cast<zip_uint64_t>(index);
  if (!DescribeMember(work, at, file)) {
    return Failed(work, file.DosName + ": " + ErrorText(zip_get_error(work->Archive)));
  }
  work->Result->Members.push_back({file.DosName, replaced});
  return true;
}

// After zip_close the buffer source holds the archive as written.
bool TakeWrittenBytes(zip_source_t* source, std::string* bytes, std::string* why) {
  if (zip_source_open(source) < 0) {
    *why = ErrorText(zip_source_error(source));
    return false;
  }
  char buffer[65536];
  zip_int64_t got;
  while ((got = zip_source_read(source, buffer, sizeof buffer)) > 0) {
    bytes->append(buffer, static_cast<size_t>(got));
  }
  if (got < 0) *why = ErrorText(zip_source_error(source));
  zip_source_close(source);
  return got == 0;
}

bool EditArchive(UpdateWork* work, zip_source_t* source, const std::vector<tool::SourceFile>& files) {
  for (const tool::SourceFile& file : files) {
    if (!AddFile(work, file)) {
      zip_discard(work->Archive);
      return false;
    }
  }
  if (zip_close(work->Archive) != 0) {
    Failed(work, ErrorText(zip_get_error(work->Archive)));
    zip_discard(work->Archive);
    return false;
  }
  return TakeWrittenBytes(source, &work->Result->Bytes, &work->Result->Why);
}

}  // namespace

ArchiveUpdate BuildUpdatedArchive(const std::string& old_bytes,
                                  const std::vector<tool::SourceFile>& files) {
  ArchiveUpdate result;
  zip_error_t error;
  zip_error_init(&error);
  // libzip 1.7 frees a buffer source's data once the source has been
  // written to, even when told not to; so it gets a copy of its own (an
  // empty buffer has nothing to own).
  void* copy = nullptr;
  if (!old_bytes.empty()) {
    copy = std::malloc(old_bytes.size());
    if (copy == nullptr) {
      result.Why = "out of memory";
      return result;
    }
    std::memcpy(copy, old_bytes.data(), old_bytes.size());
  }
  zip_source_t* source = zip_source_buffer_create(copy, old_bytes.size(), copy != nullptr, &error);
  if (source == nullptr) {
    std::free(copy);
    result.Why = ErrorText(&error);
    zip_error_fini(&error);
    return result;
  }
  int flags = old_bytes.empty() ? ZIP_CREATE | ZIP_TRUNCATE : 0;
  UpdateWork work;
  work.Result = &result;
  work.Archive = zip_open_from_source(source, flags, &error);
  if (work.Archive == nullptr) {
    result.Why = OpenErrorText(zip_error_code_zip(&error));
    zip_error_fini(&error);
    zip_source_free(source);
    return result;
  }
  zip_error_fini(&error);
  zip_source_keep(source);  // still wanted after the archive lets go of it
  result.Ok = EditArchive(&work, source, files);
  zip_source_free(source);
  return result;
}

}  // namespace hpw::zip
