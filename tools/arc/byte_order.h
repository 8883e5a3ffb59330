// Little-endian fields of ARC headers and squeeze tables, read from and
// appended to byte strings. Readers assume the caller checked the length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hpw::arc {

inline uint8_t ByteAt(std::string_view bytes, size_t offset) {
  return static_cast<uint8_t>(bytes[offset]);
}

inline uint16_t ReadLe16(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(ByteAt(bytes, offset) | ByteAt(bytes, offset + 1) << 8);
}

inline uint32_t ReadLe32(std::string_view bytes, size_t offset) {
  return static_cast<uint32_t>(ReadLe16(bytes, offset)) |
         static_cast<uint32_t>(ReadLe16(bytes, offset + 2)) << 16;
}

inline void AppendLe16(std::string* bytes, uint16_t value) {
  bytes->push_back(static_cast<char>(value & 0xFF));
  bytes->push_back(static_cast<char>(value >> 8));
}

inline void AppendLe32(std::string* bytes, uint32_t value) {
  AppendLe16(bytes, static_cast<uint16_t>(value & 0xFFFF));
  AppendLe16(bytes, static_cast<uint16_t>(value >> 16));
}

}  // namespace hpw::arc
