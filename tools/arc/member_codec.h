// Turning a member's stored data back into its original bytes, whatever
// the method, and judging the result against the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arc/arc_archive.h"
#include "arc/decode_output.h"

namespace hpw::arc {

// Larger members are refused: a hostile header must not make a reader
// allocate gigabytes, and mail bundles hold small files.
constexpr uint32_t kMaxMemberSize = 1u << 28;

bool IsKnownMethod(uint8_t method);

// How arc's verbose listing names the method ("Crunched", "Squeezed").
std::string_view MethodName(uint8_t method);

// Decodes at most original_size bytes of a member's data.
DecodeResult DecodeMemberData(uint8_t method, std::string_view data, size_t original_size);

// True when the decoded bytes are the member: its size and its CRC. More
// data than the size promises is forgiven when the size's worth checks out.
bool MemberIntact(const MemberHeader& header, const DecodeResult& decoded);

}  // namespace hpw::arc
