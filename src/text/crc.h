// The two checksums the archives keep of a member's bytes: the CRC-32 of zip
// and the CRC-16 of ARC. One unit for the walk (the key of a nested bundle)
// and the ARC archivers.
#pragma once

#include <cstdint>
#include <string_view>

namespace hpw {

// The CRC-32 of zip (reflected 0xEDB88320, from and to all ones), continued
// from crc over the bytes; Crc32 of "123456789" is 0xCBF43926. Worked out
// by libdeflate, which folds many bytes at once where the processor can.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// The CRC-16 of ARC (reflected 0xA001, from 0, no final XOR), continued
// from crc; Crc16 of "123456789" is 0xBB3D.
uint16_t Crc16(std::string_view bytes, uint16_t crc = 0);

}  // namespace hpw
