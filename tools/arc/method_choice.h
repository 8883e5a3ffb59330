// Compressing a file for a new member, choosing the method as arc 5.21
// does among stored, packed, squeezed and crunched (8).
#pragma once

#include <array>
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
uint8_t ChooseMethod(uint64_t stored, uint64_t packed, uint64_t squeezed, uint64_t crunched);

// The member data of raw, at most 4 GiB - 1 bytes (the caller checks).
EncodedMember EncodeMember(std::string_view raw);

// The same for a file too large to hold: read once to measure every
// method, and again to write the one chosen. Bytes are the same as
// EncodeMember's for the same input.
struct RawInput {
  void* Context = nullptr;
  // Back to the first byte; false when that fails.
  bool (*Rewind)(void* context) = nullptr;
  // Up to size bytes at buffer, *got 0 at the end; false when reading failed.
  bool (*Read)(void* context, char* buffer, size_t size, size_t* got) = nullptr;
};

struct DataOutput {
  void* Context = nullptr;
  bool (*Write)(void* context, std::string_view bytes) = nullptr;  // false when it failed
};

struct MemberPlan {
  uint8_t Method = 0;
  uint16_t Crc = 0;
  uint64_t OriginalSize = 0;
  uint64_t DataSize = 0;
  std::array<uint64_t, 256> PackedCounts{};  // of the RLE90 bytes, for the squeeze table
  // The crunched data came to at most the keep limit and is held: a
  // crunched member then needs no second pass.
  bool CrunchedKept = false;
};

enum class StreamStatus : uint8_t {
  kOk,
  kReadFailed,
  kWriteFailed,
  kChanged,  // the second reading gave other bytes than the first
};

// The first pass: the method EncodeMember would choose, and its data's
// size. Reads the input in pieces of piece bytes. With kept, the crunched
// data is kept there while it takes at most keep_limit bytes.
StreamStatus PlanMember(RawInput input, size_t piece, MemberPlan* plan, std::string* kept = nullptr,
                        size_t keep_limit = 0);

// The second pass: the planned method's data, to output as it comes.
// kChanged when the input's size or CRC, or the data's size, is not what
// the plan says: the data written then is not the member's.
StreamStatus WritePlannedMember(RawInput input, const MemberPlan& plan, size_t piece,
                                DataOutput output);

}  // namespace hpw::arc
