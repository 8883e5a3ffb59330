/*
 * Reads a file of the current folder in pieces of 64 KiB, carrying the checksum from one piece to
 * the next, and pairs the result with the size the caller gives.
 */
#include "walk/member_key.h"

#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_ops.h"
#include "text/crc.h"

namespace hpw {

namespace {

constexpr size_t kReadBytes = size_t{64} * 1024;

}  // namespace

std::optional<MemberKey> MemberKeyOf(const BoundedString<12>& name, uint32_t size,
                                     bool outer_is_zip, int* error) {
  RecordFile file;
  *error = OpenRecordFile(file, name.View());
  if (*error != kDosOk) return std::nullopt;
  std::string buffer(kReadBytes, '\0');
  uint32_t crc32 = 0;
  uint16_t crc16 = 0;
  for (;;) {
    size_t got = 0;
    *error = ActiveFileOps().Read(file.Handle, buffer.data(), buffer.size(), &got);
    // No error and no bytes means the end of the file; an empty file keeps the checksum 0.
    if (*error != kDosOk || got == 0) break;
    const std::string_view piece(buffer.data(), got);
    if (outer_is_zip) {
      crc32 = Crc32(piece, crc32);
    } else {
      crc16 = Crc16(piece, crc16);
    }
  }
  // Closed before the read error is answered, so that a failed read leaves no file open.
  Check(CloseRecordFile(file));
  if (*error != kDosOk) return std::nullopt;
  MemberKey key;
  key.Size = size;
  key.Crc = outer_is_zip ? crc32 : crc16;
  return key;
}

}  // namespace hpw
