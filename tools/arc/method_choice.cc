#include "arc/method_choice.h"

#include "arc/arc_archive.h"
#include "arc/crc16.h"
#include "arc/lzw_dynamic.h"
#include "arc/rle90.h"
#include "arc/squeeze.h"

namespace hpw::arc {

uint8_t ChooseMethod(size_t stored, size_t packed, size_t squeezed, size_t crunched) {
  if (stored <= packed && stored <= squeezed && stored <= crunched) return kMethodStored;
  if (packed < squeezed && packed < crunched) return kMethodPacked;
  if (squeezed < crunched) return kMethodSqueezed;
  return kMethodCrunched;
}

EncodedMember EncodeMember(std::string_view raw) {
  EncodedMember member;
  member.Crc = Crc16(raw);
  member.OriginalSize = static_cast<uint32_t>(raw.size());
  std::string packed = RleEncode(raw);
  std::string crunched(1, static_cast<char>(kCrunchBitsByte));
  crunched += LzwEncode(packed, LzwEncodeOptions{});
  member.Method = ChooseMethod(raw.size(), packed.size(), SqueezedSize(packed), crunched.size());
  switch (member.Method) {
    case kMethodStored: member.Data = std::string(raw); break;
    case kMethodPacked: member.Data = std::move(packed); break;
    case kMethodSqueezed: member.Data = SqueezeEncode(packed); break;
    default: member.Data = std::move(crunched); break;
  }
  return member;
}

}  // namespace hpw::arc
