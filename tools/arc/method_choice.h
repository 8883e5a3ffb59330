// Compressing a file for a new member, choosing the method as arc 5.21
// does among stored, packed, squeezed and crunched (8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hpw::arc {

struct EncodedMember {
  uint8_t Method = 0;
  std::string Data;
  uint16_t Crc = 0;
  uint32_t OriginalSize = 0;
};

// arc's rule: stored when no method is smaller (ties go to stored), packed
// when it beats both squeezed and crunched, squeezed when it beats crunched,
// else crunched.
uint8_t ChooseMethod(size_t stored, size_t packed, size_t squeezed, size_t crunched);

// The member data of raw, at most 4 GiB - 1 bytes (the caller checks).
EncodedMember EncodeMember(std::string_view raw);

}  // namespace hpw::arc
