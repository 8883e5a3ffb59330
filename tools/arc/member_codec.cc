#include "arc/member_codec.h"

#include "arc/byte_order.h"
#include "arc/crc16.h"
#include "arc/lzw_dynamic.h"
#include "arc/lzw_hashed.h"
#include "arc/rle90.h"
#include "arc/squeeze.h"

namespace hpw::arc {
namespace {

DecodeResult Stored(std::string_view data, size_t limit) {
  BoundedOutput out = MakeBoundedOutput(limit, data.size());
  PutBytes(&out, data);
  return FinishDecode(&out, false);
}

// The run stage after another one: what that stage produced is at most the
// packed form of limit bytes.
DecodeResult ThenUnpackRuns(const DecodeResult& first, size_t limit) {
  DecodeResult result = RleDecode(first.Bytes, limit);
  result.Status = WorseStatus(first.Status, result.Status);
  return result;
}

DecodeResult Crunched(std::string_view data, size_t limit) {
  if (data.empty() || ByteAt(data, 0) != kCrunchBitsByte) {
    DecodeResult bad;
    bad.Status = DecodeStatus::kCorrupt;
    return bad;
  }
  return ThenUnpackRuns(LzwDecode(data.substr(1), kCrunchMaxBits, PackedLimit(limit)), limit);
}

}  // namespace

bool IsKnownMethod(uint8_t method) {
  return method >= kMethodOldStored && method <= kMethodSquashed;
}

std::string_view MethodName(uint8_t method) {
  switch (method) {
    case kMethodOldStored:
    case kMethodStored: return "Stored";
    case kMethodPacked: return "Packed";
    case kMethodSqueezed: return "Squeezed";
    case kMethodCrunch5:
    case kMethodCrunch6:
    case kMethodCrunch7: return "crunched";
    case kMethodCrunched: return "Crunched";
    case kMethodSquashed: return "Squashed";
    default: return "Unknown!";
  }
}

DecodeResult DecodeMemberData(uint8_t method, std::string_view data, size_t original_size) {
  size_t limit = original_size;
  switch (method) {
    case kMethodOldStored:
    case kMethodStored: return Stored(data, limit);
    case kMethodPacked: return RleDecode(data, limit);
    case kMethodSqueezed: return ThenUnpackRuns(SqueezeDecode(data, PackedLimit(limit)), limit);
    case kMethodCrunch5: return CrunchDecode(data, CrunchHash::kSquare, limit);
    case kMethodCrunch6:
      return ThenUnpackRuns(CrunchDecode(data, CrunchHash::kSquare, PackedLimit(limit)), limit);
    case kMethodCrunch7:
      return ThenUnpackRuns(CrunchDecode(data, CrunchHash::kMultiply, PackedLimit(limit)), limit);
    case kMethodCrunched: return Crunched(data, limit);
    case kMethodSquashed: return LzwDecode(data, kSquashMaxBits, limit);
    default: {
      DecodeResult unknown;
      unknown.Status = DecodeStatus::kUnknownMethod;
      return unknown;
    }
  }
}

bool MemberIntact(const MemberHeader& header, const DecodeResult& decoded) {
  if (decoded.Status == DecodeStatus::kCorrupt || decoded.Status == DecodeStatus::kUnknownMethod) {
    return false;
  }
  return decoded.Bytes.size() == header.OriginalSize && Crc16(decoded.Bytes) == header.Crc;
}

}  // namespace hpw::arc
