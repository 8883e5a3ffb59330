// Turning a member's stored data back into its original bytes, whatever
// the method, and judging the result against the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arc/arc_archive.h"
#include "arc/byte_stream.h"
#include "arc/decode_output.h"
#include "arc/lzw_dynamic.h"
#include "arc/lzw_hashed.h"
#include "arc/rle90.h"
#include "arc/squeeze.h"

namespace hpw::arc {

// Larger members are refused: mail bundles hold small files, and a member
// that claims more is hostile or damaged.
constexpr uint32_t kMaxMemberSize = 1u << 28;

bool IsKnownMethod(uint8_t method);

// How arc's verbose listing names the method ("Crunched", "Squeezed").
std::string_view MethodName(uint8_t method);

// Method 8's data starts with the byte kCrunchBitsByte: this hands on what
// follows it, or nothing (Bad) when the data does not start so.
struct LeadByteSource {
  ByteSource From;
  bool Checked = false;
  bool Bad = false;
};

// A member's data decoded as it is asked for: the stages of its method
// one behind the other, each capped as a reader must cap it, the last at
// the member's original size. Holds at most a few pieces of the member.
// Set up in place (the stages point at each other) and used again for the
// next member.
struct MemberDecoder {
  uint8_t Method = 0;
  bool Known = false;
  bool Runs = false;  // a run stage follows the first one
  LeadByteSource Lead;
  SqueezeDecoder Squeeze;
  LzwDecoder Lzw;
  CrunchDecoder Crunch;
  CappedSource First;  // the first stage, when the run stage follows it
  RleDecoder RunStage;
  CappedSource Final;
  const bool* FirstCorrupt = nullptr;  // the first stage's verdict
  uint64_t Size = 0;                   // bytes handed on so far, and their CRC
  uint16_t Crc = 0;
};

void StartMemberDecoder(MemberDecoder* decoder, uint8_t method, ByteSource data,
                        uint64_t original_size);

// The next decoded bytes; 0 at the end.
size_t PullMember(void* decoder, char* out, size_t room);

// Decodes what was not asked for (every byte still counts for Size and
// Crc) and answers how the decoding went.
DecodeStatus FinishMemberDecoder(MemberDecoder* decoder);

// Decodes at most original_size bytes of a member's data.
DecodeResult DecodeMemberData(uint8_t method, std::string_view data, size_t original_size);

// True when the decoded bytes are the member: its size and its CRC. More
// data than the size promises is forgiven when the size's worth checks out.
bool MemberIntact(const MemberHeader& header, const DecodeResult& decoded);
bool MemberIntact(const MemberHeader& header, DecodeStatus status, uint64_t size, uint16_t crc);

}  // namespace hpw::arc
