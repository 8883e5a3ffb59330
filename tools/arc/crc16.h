// CRC-16/ARC: reflected polynomial 0xA001, start 0, no final XOR, taken over
// a member's original bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace hpw::arc {

// Continues crc over bytes; Crc16("123456789") is 0xBB3D.
uint16_t Crc16(std::string_view bytes, uint16_t crc = 0);

}  // namespace hpw::arc
