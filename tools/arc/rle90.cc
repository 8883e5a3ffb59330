#include "arc/rle90.h"

#include "arc/byte_order.h"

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

}  // namespace

std::string RleEncode(std::string_view raw) {
  // Only 0x90 grows (to two bytes); every other run shrinks or stays.
  std::string packed(raw.size() * 2, '\0');
  char* out = packed.data();
  const char* at = raw.data();
  const char* end = at + raw.size();
  while (at < end) {
    char byte = *at;
    const char* run_end = at + 1;
    while (run_end < end && *run_end == byte) ++run_end;
    if (static_cast<unsigned char>(byte) == kRunMarker) {
      for (const char* p = at; p < run_end; ++p) {
        *out++ = byte;
        *out++ = '\0';
      }
    } else {
      out = PutRun(out, byte, static_cast<size_t>(run_end - at));
    }
    at = run_end;
  }
  packed.resize(static_cast<size_t>(out - packed.data()));
  return packed;
}

DecodeResult RleDecode(std::string_view packed, size_t limit) {
  BoundedOutput out = MakeBoundedOutput(limit, packed.size());
  uint8_t repeat = 0;
  size_t at = 0;
  bool room = true;
  while (room && at < packed.size()) {
    // Bytes up to the next marker are literals: copy them at once.
    size_t marker = packed.find(static_cast<char>(kRunMarker), at);
    if (marker == std::string_view::npos) marker = packed.size();
    if (marker > at) {
      room = PutBytes(&out, packed.substr(at, marker - at));
      repeat = ByteAt(packed, marker - 1);
      at = marker;
      continue;
    }
    if (at + 1 == packed.size()) break;  // a marker without its count
    uint8_t count = ByteAt(packed, at + 1);
    at += 2;
    room = count == 0 ? PutByte(&out, kRunMarker) : PutRepeated(&out, repeat, count - 1u);
  }
  return FinishDecode(&out, false);
}

}  // namespace hpw::arc
