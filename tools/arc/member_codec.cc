/*
 * Builds a chain of pull stages for one member, chosen by its method number, and judges what comes
 * out. StartMemberDecoder links the first decoder, for some methods a cap and the run decoder, and
 * last a cap at the original size. PullMember draws from the end of that chain and keeps the
 * running size and CRC; FinishMemberDecoder comes last, since the verdict on damage is complete
 * only when the stages are drained. The stages hold pointers into the MemberDecoder, so it must
 * not move in between.
 */
#include "arc/member_codec.h"

#include <memory>

#include "arc/crc16.h"

namespace hpw::arc {
namespace {

size_t PullAfterLead(void* context, char* out, size_t room) {
  auto* lead = static_cast<LeadByteSource*>(context);
  // The lead byte is read on the first pull, not at the start. Empty data counts as Bad too. The
  // LZW stage just sees an early end, so FinishMemberDecoder has to look at Bad itself.
  if (!lead->Checked) {
    lead->Checked = true;
    char first = 0;
    lead->Bad =
        PullFrom(lead->From, &first, 1) == 0 || static_cast<uint8_t>(first) != kCrunchBitsByte;
  }
  return lead->Bad ? 0 : PullFrom(lead->From, out, room);
}

// The first stage of the method, reading data; nullptr corrupt for none.
ByteSource FirstStage(MemberDecoder* decoder, ByteSource data, const bool** corrupt) {
  *corrupt = nullptr;
  // Only the decoder this method needs is started; the others keep what an earlier member left.
  // That is why the corrupt pointer is handed out here, aimed at the one flag that counts.
  switch (decoder->Method) {
    case kMethodSqueezed:
      StartSqueezeDecoder(&decoder->Squeeze, data);
      *corrupt = &decoder->Squeeze.Corrupt;
      return ByteSource{&decoder->Squeeze, PullUnsqueezed};
    case kMethodCrunch5:
    case kMethodCrunch6:
      StartCrunchDecoder(&decoder->Crunch, data, CrunchHash::kSquare);
      *corrupt = &decoder->Crunch.Corrupt;
      return ByteSource{&decoder->Crunch, PullCrunchDecoded};
    case kMethodCrunch7:
      StartCrunchDecoder(&decoder->Crunch, data, CrunchHash::kMultiply);
      *corrupt = &decoder->Crunch.Corrupt;
      return ByteSource{&decoder->Crunch, PullCrunchDecoded};
    case kMethodCrunched:
      decoder->Lead = LeadByteSource{data};
      StartLzwDecoder(&decoder->Lzw, ByteSource{&decoder->Lead, PullAfterLead}, kCrunchMaxBits);
      *corrupt = &decoder->Lzw.Corrupt;
      return ByteSource{&decoder->Lzw, PullLzwDecoded};
    case kMethodSquashed:
      StartLzwDecoder(&decoder->Lzw, data, kSquashMaxBits);
      *corrupt = &decoder->Lzw.Corrupt;
      return ByteSource{&decoder->Lzw, PullLzwDecoded};
    default: return data;  // stored, and packed's run stage alone
  }
}

// kMethodCrunch5 and kMethodSquashed are the compressed methods without a run stage. Packed counts
// as having one although it is its only stage, hence the separate tests for kMethodPacked below.
bool HasRunStage(uint8_t method) {
  return method == kMethodPacked || method == kMethodSqueezed || method == kMethodCrunch6 ||
         method == kMethodCrunch7 || method == kMethodCrunched;
}

size_t PullNothing(void*, char*, size_t) { return 0; }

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

void StartMemberDecoder(MemberDecoder* decoder, uint8_t method, ByteSource data,
                        uint64_t original_size) {
  decoder->Method = method;
  decoder->Known = IsKnownMethod(method);
  decoder->Size = 0;
  decoder->Crc = 0;
  // FinishMemberDecoder reads Lead.Bad whatever the method, so a bad lead byte would otherwise
  // condemn the next member decoded with this object.
  decoder->Lead = LeadByteSource{};
  if (!decoder->Known) {
    decoder->Runs = false;
    decoder->FirstCorrupt = nullptr;
    decoder->Final = CappedSource{ByteSource{nullptr, PullNothing}, 0};
    return;
  }
  decoder->Runs = HasRunStage(method);
  ByteSource first = FirstStage(decoder, data, &decoder->FirstCorrupt);
  if (decoder->Runs && method != kMethodPacked) {
    // What the first stage gives is at most the packed form of the member.
    decoder->First = CappedSource{first, PackedLimit(original_size)};
    first = SourceOf(&decoder->First);
  }
  if (decoder->Runs) {
    StartRleDecoder(&decoder->RunStage, first);
    first = ByteSource{&decoder->RunStage, PullRleDecoded};
  }
  decoder->Final = CappedSource{first, original_size};
}

size_t PullMember(void* context, char* out, size_t room) {
  auto* decoder = static_cast<MemberDecoder*>(context);
  size_t got = PullCapped(&decoder->Final, out, room);
  decoder->Size += got;
  decoder->Crc = Crc16(std::string_view(out, got), decoder->Crc);
  return got;
}

DecodeStatus FinishMemberDecoder(MemberDecoder* decoder) {
  if (!decoder->Known) return DecodeStatus::kUnknownMethod;
  char piece[16384];
  while (PullMember(decoder, piece, sizeof piece) > 0) {
  }
  // decoder->First is set up only in this case; otherwise it may still point at an earlier
  // member's source.
  bool two_stages = decoder->Runs && decoder->Method != kMethodPacked;
  // A reader decodes the first stage to its own end even when the run
  // stage stopped early: damage there still counts.
  if (two_stages) DrainSource(SourceOf(&decoder->First));
  bool corrupt = decoder->Lead.Bad || (decoder->FirstCorrupt && *decoder->FirstCorrupt);
  bool overflow = decoder->Final.Overflow || (two_stages && decoder->First.Overflow);
  // Corrupt goes before overflow because MemberIntact rejects the one outright but lets the other
  // go on to the size and CRC test.
  return corrupt ? DecodeStatus::kCorrupt : overflow ? DecodeStatus::kOverflow : DecodeStatus::kOk;
}

DecodeResult DecodeMemberData(uint8_t method, std::string_view data, size_t original_size) {
  MemorySource memory{data};
  auto decoder = std::make_unique<MemberDecoder>();
  StartMemberDecoder(decoder.get(), method, SourceOf(&memory), original_size);
  DecodeResult result;
  char piece[16384];
  for (;;) {
    size_t got = PullMember(decoder.get(), piece, sizeof piece);
    if (got == 0) break;
    result.Bytes.append(piece, got);
  }
  // The loop ended on a pull of 0 bytes, so what is left here is to drain the first stage and get
  // the status.
  result.Status = FinishMemberDecoder(decoder.get());
  return result;
}

// With an OriginalSize of 100 and data good for 130 bytes, 100 are handed on with kOverflow, and
// the member is intact if their CRC matches.
bool MemberIntact(const MemberHeader& header, DecodeStatus status, uint64_t size, uint16_t crc) {
  if (status == DecodeStatus::kCorrupt || status == DecodeStatus::kUnknownMethod) return false;
  return size == header.OriginalSize && crc == header.Crc;
}

bool MemberIntact(const MemberHeader& header, const DecodeResult& decoded) {
  return MemberIntact(header, decoded.Status, decoded.Bytes.size(), Crc16(decoded.Bytes));
}

}  // namespace hpw::arc
