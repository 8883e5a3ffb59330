#include <cstring>

#include "arc/lzw_dynamic.h"

namespace hpw::arc {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kFirstFree = 257;
constexpr int kStartBits = 9;

// Reads codes as compress 4.0 does: a group of Bits bytes at a time, the
// rest of a group thrown away when the width changes or after a clear.
// The next group; false when the data holds no whole code any more.
bool StartGroup(LzwDecoder* decoder) {
  decoder->GroupBytes = 0;
  decoder->Group.fill(0);
  while (decoder->GroupBytes < static_cast<size_t>(decoder->Bits) &&
         NextInputByte(&decoder->In, &decoder->Group[decoder->GroupBytes])) {
    ++decoder->GroupBytes;
  }
  decoder->BitOffset = 0;
  if (decoder->GroupBytes * 8 < static_cast<size_t>(decoder->Bits)) return false;
  decoder->BitLimit = decoder->GroupBytes * 8 - (decoder->Bits - 1);
  return true;
}

// A code lies wholly inside its group; the bytes past the group's end that
// the window takes are zero and masked off.
uint32_t CodeAt(const LzwDecoder& decoder) {
  size_t at = decoder.BitOffset / 8;
  uint32_t window = decoder.Group[at] | decoder.Group[at + 1] << 8 | decoder.Group[at + 2] << 16;
  return (window >> (decoder.BitOffset % 8)) & ((1u << decoder.Bits) - 1);
}

bool NextCode(LzwDecoder* decoder, uint32_t* code) {
  if (decoder->Cleared || decoder->BitOffset >= decoder->BitLimit ||
      decoder->FreeCode > decoder->MaxCode) {
    if (decoder->Cleared) {
      decoder->Bits = kStartBits;
      decoder->MaxCode = (1u << kStartBits) - 1;
      decoder->Cleared = false;
    } else if (decoder->FreeCode > decoder->MaxCode) {
      ++decoder->Bits;
      decoder->MaxCode =
          decoder->Bits == decoder->MaxBits ? decoder->TableSize : (1u << decoder->Bits) - 1;
    }
    if (!StartGroup(decoder)) return false;
  }
  *code = CodeAt(*decoder);
  decoder->BitOffset += decoder->Bits;
  return true;
}

// Takes the next code and writes its string: at out when it fits in room
// (*put is its length), else into Text, where it waits (*put is 0). False
// at the end of the data or on a code that cannot be.
bool DecodeNextString(LzwDecoder* decoder, char* out, size_t room, size_t* put) {
  uint32_t code = 0;
  for (;;) {
    if (!NextCode(decoder, &code)) return false;
    if (code != kClearCode) break;
    decoder->Cleared = true;
    decoder->FreeCode = kFirstFree;
    decoder->Fresh = true;
  }
  uint32_t incoming = code;
  size_t length = 1;
  bool unknown = false;  // the code about to be made: the previous string and its first byte
  if (decoder->Fresh) {
    if (code > 0xFF) {
      decoder->Corrupt = true;
      return false;
    }
  } else {
    if (code > decoder->FreeCode) {
      decoder->Corrupt = true;
      return false;
    }
    unknown = code == decoder->FreeCode;
    if (unknown) code = decoder->Previous;
    length = decoder->Length[code] + (unknown ? 1u : 0u);
  }
  bool direct = length <= room;
  char* end = direct ? out + length : decoder->Text.data() + decoder->Text.size();
  char* at = end;
  if (unknown) *--at = static_cast<char>(decoder->FirstByte);
  // Prefix[c] < c for every entry, so this walk ends.
  while (code > 0xFF) {
    *--at = static_cast<char>(decoder->Suffix[code]);
    code = decoder->Prefix[code];
  }
  *--at = static_cast<char>(code);
  decoder->FirstByte = static_cast<uint8_t>(code);
  if (decoder->Fresh) {
    decoder->Fresh = false;
  } else if (decoder->FreeCode < decoder->TableSize) {
    decoder->Prefix[decoder->FreeCode] = static_cast<uint16_t>(decoder->Previous);
    decoder->Suffix[decoder->FreeCode] = decoder->FirstByte;
    decoder->Length[decoder->FreeCode] =
        static_cast<uint16_t>(decoder->Length[decoder->Previous] + 1);
    ++decoder->FreeCode;
  }
  decoder->Previous = incoming;
  *put = direct ? length : 0;
  if (!direct) decoder->TextAt = decoder->Text.size() - length;
  return true;
}

}  // namespace

void StartLzwDecoder(LzwDecoder* decoder, ByteSource body, int max_bits) {
  decoder->In.From = body;
  decoder->In.At = decoder->In.End = 0;
  decoder->MaxBits = max_bits;
  decoder->TableSize = 1u << max_bits;
  decoder->FreeCode = kFirstFree;
  decoder->Cleared = false;
  decoder->GroupBytes = decoder->BitOffset = decoder->BitLimit = 0;
  decoder->Bits = kStartBits;
  decoder->MaxCode = (1u << kStartBits) - 1;
  decoder->Prefix.assign(decoder->TableSize, 0);
  decoder->Suffix.assign(decoder->TableSize, 0);
  decoder->Length.assign(decoder->TableSize, 1);  // the bytes; the rest is set when made
  // A string is at most one byte per table entry plus the byte of a code
  // that is not in the table yet; it is built from its end.
  decoder->Text.assign(decoder->TableSize + 1, '\0');
  decoder->TextAt = decoder->Text.size();
  decoder->Previous = 0;
  decoder->FirstByte = 0;
  decoder->Fresh = true;
  decoder->Corrupt = decoder->Ended = false;
}

size_t PullLzwDecoded(void* context, char* out, size_t room) {
  auto* decoder = static_cast<LzwDecoder*>(context);
  size_t given = 0;
  while (given < room) {
    if (decoder->TextAt < decoder->Text.size()) {
      given += HandOnWaiting(decoder->Text.data(), decoder->Text.size(), &decoder->TextAt,
                             out + given, room - given);
      continue;
    }
    size_t put = 0;
    if (decoder->Ended || !DecodeNextString(decoder, out + given, room - given, &put)) {
      decoder->Ended = true;
      break;
    }
    given += put;
  }
  return given;
}

DecodeResult LzwDecode(std::string_view body, int max_bits, size_t limit) {
  MemorySource memory{body};
  LzwDecoder decoder;
  StartLzwDecoder(&decoder, SourceOf(&memory), max_bits);
  return DecodeWhole(ByteSource{&decoder, PullLzwDecoded}, limit, &decoder.Corrupt);
}

}  // namespace hpw::arc
