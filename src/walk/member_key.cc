#include "walk/member_key.h"

#include <array>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_ops.h"

namespace hpw {

namespace {

constexpr size_t kReadBytes = size_t{64} * 1024;

template <typename Value, Value kPolynomial>
constexpr std::array<Value, 256> ReflectedTable() {
  std::array<Value, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    Value crc = static_cast<Value>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<Value>((crc >> 1) ^ kPolynomial)
                           : static_cast<Value>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = ReflectedTable<uint32_t, 0xEDB88320u>();
constexpr std::array<uint16_t, 256> kCrc16Table = ReflectedTable<uint16_t, 0xA001u>();

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  crc = ~crc;
  for (unsigned char byte : bytes) crc = kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint16_t Crc16(std::string_view bytes, uint16_t crc) {
  for (unsigned char byte : bytes) {
    crc = static_cast<uint16_t>(kCrc16Table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
  }
  return crc;
}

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
    if (*error != kDosOk || got == 0) break;
    const std::string_view piece(buffer.data(), got);
    if (outer_is_zip) {
      crc32 = Crc32(piece, crc32);
    } else {
      crc16 = Crc16(piece, crc16);
    }
  }
  Check(CloseRecordFile(file));
  if (*error != kDosOk) return std::nullopt;
  MemberKey key;
  key.Size = size;
  key.Crc = outer_is_zip ? crc32 : crc16;
  return key;
}

}  // namespace hpw
