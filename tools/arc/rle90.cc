#include "arc/rle90.h"

#include <cstring>

#include "arc/decode_output.h"

namespace hpw::arc {
namespace {

constexpr size_t kLongestRun = 255;

char* PutRun(char* out, char byte, size_t length) {
  while (length > 0) {
    size_t part = length < kLongestRun ? length : kLongestRun;
    *out++ = byte;
    if (part == 2) {
      *out++ = byte;
    } else if (part >= 3) {
      *out++ = static_cast<char>(kRunMarker);
      *out++ = static_cast<char>(part);
    }
    length -= part;
  }
  return out;
}

// Writes the waiting run. With more_may_follow, only the parts of 255 that
// a longer run would begin with are written, and the rest keeps waiting.
char* PutWaitingRun(RleEncoder* encoder, char* out, bool more_may_follow) {
  if (encoder->RunByte < 0) return out;
  uint64_t ready = encoder->RunLength;
  if (more_may_follow) ready -= ready % kLongestRun;  // whole parts come first in any case
  out = PutRun(out, static_cast<char>(encoder->RunByte), static_cast<size_t>(ready));
  encoder->RunLength -= ready;
  if (encoder->RunLength == 0) encoder->RunByte = -1;
  return out;
}

}  // namespace

void RleEncodePiece(RleEncoder* encoder, std::string_view raw, std::string* packed) {
  // Only 0x90 grows (to two bytes); every other run shrinks or stays, and
  // a waiting run gives at most 3 bytes more than its length.
  size_t base = packed->size();
  packed->resize(base + raw.size() * 2 + 6);
  char* out = packed->data() + base;
  const char* at = raw.data();
  const char* end = at + raw.size();
  while (at < end) {
    char byte = *at;
    const char* run_end = at + 1;
    while (run_end < end && *run_end == byte) ++run_end;
    auto length = static_cast<size_t>(run_end - at);
    if (static_cast<unsigned char>(byte) == kRunMarker) {
      out = PutWaitingRun(encoder, out, false);
      for (size_t i = 0; i < length; ++i) {
        *out++ = byte;
        *out++ = '\0';
      }
    } else if (encoder->RunByte == static_cast<unsigned char>(byte)) {
      encoder->RunLength += length;
    } else {
      out = PutWaitingRun(encoder, out, false);
      encoder->RunByte = static_cast<unsigned char>(byte);
      encoder->RunLength = length;
    }
    at = run_end;
  }
  // The run at the piece's end may go on; any other has been written.
  out = PutWaitingRun(encoder, out, true);
  packed->resize(static_cast<size_t>(out - packed->data()));
}

void RleEncodeEnd(RleEncoder* encoder, std::string* packed) {
  size_t base = packed->size();
  packed->resize(base + 3 * (encoder->RunLength / kLongestRun + 1));
  char* end = PutWaitingRun(encoder, packed->data() + base, false);
  packed->resize(static_cast<size_t>(end - packed->data()));
}

std::string RleEncode(std::string_view raw) {
  RleEncoder encoder;
  std::string packed;
  RleEncodePiece(&encoder, raw, &packed);
  RleEncodeEnd(&encoder, &packed);
  return packed;
}

void StartRleDecoder(RleDecoder* decoder, ByteSource packed) {
  decoder->In.From = packed;
  decoder->In.At = decoder->In.End = 0;
  decoder->Repeat = 0;
  decoder->RepeatsLeft = 0;
  decoder->Ended = false;
}

size_t PullRleDecoded(void* context, char* out, size_t room) {
  auto* decoder = static_cast<RleDecoder*>(context);
  InputBuffer* in = &decoder->In;
  size_t given = 0;
  while (given < room) {
    if (decoder->RepeatsLeft > 0) {
      size_t count = decoder->RepeatsLeft < room - given ? decoder->RepeatsLeft : room - given;
      std::memset(out + given, decoder->Repeat, count);
      given += count;
      decoder->RepeatsLeft -= count;
      continue;
    }
    if (decoder->Ended || !InputWaiting(in)) {
      decoder->Ended = true;
      break;
    }
    // Bytes up to the next marker are literals: copy them at once.
    const char* start = in->Data.data() + in->At;
    size_t span = in->End - in->At;
    if (span > room - given) span = room - given;
    const void* marker = std::memchr(start, kRunMarker, span);
    size_t literals = marker ? static_cast<size_t>(static_cast<const char*>(marker) - start) : span;
    if (literals > 0) {
      std::memcpy(out + given, start, literals);
      given += literals;
      in->At += literals;
      decoder->Repeat = static_cast<uint8_t>(start[literals - 1]);
      continue;
    }
    ++in->At;  // the marker
    uint8_t count = 0;
    if (!NextInputByte(in, &count)) {  // a marker without its count
      decoder->Ended = true;
      break;
    }
    if (count == 0) {
      out[given++] = static_cast<char>(kRunMarker);
    } else {
      decoder->RepeatsLeft = count - 1u;
    }
  }
  return given;
}

DecodeResult RleDecode(std::string_view packed, size_t limit) {
  MemorySource memory{packed};
  RleDecoder decoder;
  StartRleDecoder(&decoder, SourceOf(&memory));
  return DecodeWhole(ByteSource{&decoder, PullRleDecoded}, limit, nullptr);
}

}  // namespace hpw::arc
