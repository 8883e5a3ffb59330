/*
 * Computes the two checksums: Crc32 hands its bytes to libdeflate, while Crc16 uses tables built
 * at compile time, four bytes a round and then one at a time.
 */
#include "text/crc.h"

#include <libdeflate.h>

#include <array>
#include <cstddef>

namespace hpw {

namespace {

using Crc16Table = std::array<uint16_t, 256>;

// Tables[k][b]: the CRC-16 of byte b followed by k zero bytes, so that four
// bytes can be folded in at once.
constexpr std::array<Crc16Table, 4> MakeCrc16Tables() {
  std::array<Crc16Table, 4> tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    tables[0][byte] = crc;
  }
  for (size_t k = 1; k < 4; ++k) {
    // One more zero byte is one more table step: shift by eight and fold in the entry for the byte
    // that drops out.
    for (unsigned byte = 0; byte < 256; ++byte) {
      const uint16_t previous = tables[k - 1][byte];
      tables[k][byte] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  }
  return tables;
}

constexpr std::array<Crc16Table, 4> kCrc16Tables = MakeCrc16Tables();

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

uint16_t Crc16(std::string_view bytes, uint16_t crc) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  for (; left >= 4; left -= 4, at += 4) {
    // The 16-bit crc reaches only the first two bytes, low byte first; the other two index their
    // tables directly. The first byte uses table 3 because three bytes follow it.
    crc = static_cast<uint16_t>(crc ^ (at[0] | at[1] << 8));
    crc = static_cast<uint16_t>(kCrc16Tables[3][crc & 0xFF] ^ kCrc16Tables[2][crc >> 8] ^
                                kCrc16Tables[1][at[2]] ^ kCrc16Tables[0][at[3]]);
  }
  for (; left > 0; --left, ++at) {
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Tables[0][(crc ^ *at) & 0xFF]);
  }
  return crc;
}

}  // namespace hpw
