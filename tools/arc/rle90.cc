/*
 * Packs bytes into runs and unpacks them again, both a piece at a time, with whole-string forms
 * built on the piecewise ones. On the packing side an RleEncoder carries an unfinished run from
 * one RleEncodePiece to the next, and RleEncodeEnd must follow the last piece or that run is lost.
 * On the unpacking side StartRleDecoder comes first, then PullRleDecoded fills the caller's buffer
 * from the source and keeps a partly delivered run in the RleDecoder.
 */
#include "arc/rle90.h"

#include <cstring>

#include "arc/decode_output.h"

namespace hpw::arc {
namespace {

constexpr size_t kLongestRun = 255;

// Writes the run in parts of at most 255, since the count is one byte: 257 times c becomes "c 90
// ff c c". The byte must not be the marker, which goes through PutMarkers.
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

char* PutMarkers(char* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    *out++ = static_cast<char>(kRunMarker);
    *out++ = '\0';
  }
  return out;
}

}  // namespace

void RleEncodePiece(RleEncoder* encoder, std::string_view raw, std::string* packed) {
  // Only 0x90 grows (to two bytes); every other run shrinks or stays, and
  // the run waiting from the piece before gives at most 3 bytes more.
  size_t base = packed->size();
  // Makes room for the worst case first, as the code below writes through a raw pointer; the last
  // resize cuts off what was not used.
  packed->resize(base + raw.size() * 2 + 6);
  char* out = packed->data() + base;
  const char* at = raw.data();
  const char* end = at + raw.size();
  int run_byte = encoder->RunByte;
  uint64_t run_length = encoder->RunLength;
  if (run_byte >= 0) {  // the waiting run may go on here
    while (at < end && static_cast<unsigned char>(*at) == run_byte) ++at, ++run_length;
    // If the piece ended inside the run, it stays open and the loop below has nothing to do.
    if (at < end) {
      out = PutRun(out, static_cast<char>(run_byte), run_length);
      run_byte = -1;
      run_length = 0;
    }
  }
  while (at < end) {
    char byte = *at;
    const char* run_end = at + 1;
    while (run_end < end && *run_end == byte) ++run_end;
    auto length = static_cast<size_t>(run_end - at);
    if (static_cast<unsigned char>(byte) == kRunMarker) {
      out = PutMarkers(out, length);
    } else if (run_end == end) {
      run_byte = static_cast<unsigned char>(byte);  // it may go on in the next piece
      run_length = length;
    } else {
      out = PutRun(out, byte, length);
    }
    at = run_end;
  }
  // The parts of 255 that the waiting run starts with are written in any
  // case; the rest waits.
  if (run_byte >= 0 && run_length >= kLongestRun) {
    // Leaves fewer than 255 waiting: of a run of 600, 510 are written as two parts and 90 wait.
    // PutRun would split there too, so the output does not depend on how the data was cut into
    // pieces.
    uint64_t whole_parts = run_length - run_length % kLongestRun;
    out = PutRun(out, static_cast<char>(run_byte), whole_parts);
    run_length -= whole_parts;
    if (run_length == 0) run_byte = -1;
  }
  encoder->RunByte = run_byte;
  encoder->RunLength = run_length;
  packed->resize(static_cast<size_t>(out - packed->data()));
}

void RleEncodeEnd(RleEncoder* encoder, std::string* packed) {
  if (encoder->RunByte < 0) return;
  size_t base = packed->size();
  packed->resize(base + 3 * (encoder->RunLength / kLongestRun + 1));
  char* end =
      PutRun(packed->data() + base, static_cast<char>(encoder->RunByte), encoder->RunLength);
  packed->resize(static_cast<size_t>(end - packed->data()));
  encoder->RunByte = -1;
  encoder->RunLength = 0;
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

// Returns less than room only once the data has ended.
size_t PullRleDecoded(void* context, char* out, size_t room) {
  auto* decoder = static_cast<RleDecoder*>(context);
  InputBuffer* in = &decoder->In;
  size_t given = 0;
  while (given < room) {
    if (decoder->RepeatsLeft > 0) {
      // A run longer than the room left goes on in the next call.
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
    // A marker at the very start gives 0 literals and is handled below.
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
    // The count may lie beyond the bytes now in the buffer, so it is not read from Data directly.
    if (!NextInputByte(in, &count)) {  // a marker without its count
      decoder->Ended = true;
      break;
    }
    if (count == 0) {
      out[given++] = static_cast<char>(kRunMarker);
    } else {
      // The first byte of the run already went out as a literal: "41 90 04" gives 41 and then
      // three more.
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
