// What tells one nested bundle from another of the same name: its size and
// its checksum as the directory of the bundle around it holds them (zip:
// CRC-32, ARC: CRC-16). Worked out from the member as extracted, which is
// the member as stored, for the extractors check the checksum of what they
// write.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/bundle_record.h"
#include "text/bounded_string.h"

namespace hpw {

// The CRC-32 of zip (reflected 0xEDB88320, from and to all ones), continued
// from crc over the bytes; Crc32 of "123456789" is 0xCBF43926.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// The CRC-16 of ARC (reflected 0xA001, from 0), continued from crc; Crc16 of
// "123456789" is 0xBB3D.
uint16_t Crc16(std::string_view bytes, uint16_t crc = 0);

// The key of the file of the current folder as a member of a zip bundle
// (outer_is_zip) or an ARC one; none when the file cannot be opened or read,
// with the DOS error in *error.
std::optional<MemberKey> MemberKeyOf(const BoundedString<12>& name, uint32_t size,
                                     bool outer_is_zip, int* error);

}  // namespace hpw
