// What tells one nested bundle from another of the same name: its size and
// its checksum as the directory of the bundle around it holds them (zip:
// CRC-32, ARC: CRC-16). Worked out from the member as extracted, which is
// the member as stored, for the extractors check the checksum of what they
// write.
#pragma once

#include <cstdint>
#include <optional>

#include "db/bundle_record.h"
#include "text/bounded_string.h"

namespace hpw {

// The key of the file of the current folder as a member of a zip bundle
// (outer_is_zip) or an ARC one; none when the file cannot be opened or read,
// with the DOS error in *error.
std::optional<MemberKey> MemberKeyOf(const BoundedString<12>& name, uint32_t size,
                                     bool outer_is_zip, int* error);

}  // namespace hpw
