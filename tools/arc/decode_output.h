// What every decoder produces: the bytes, capped at a limit the caller takes
// from the member header, and how the decoding went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace hpw::arc {

enum class DecodeStatus : uint8_t {
  kOk,
  kOverflow,       // the data would give more bytes than allowed; cut there
  kCorrupt,        // the data cannot be valid (bad table, code, method byte)
  kUnknownMethod,  // a method this decoder does not know
};

// The worse of two outcomes, so a chain of stages reports its worst one.
inline DecodeStatus WorseStatus(DecodeStatus a, DecodeStatus b) {
  return static_cast<uint8_t>(a) >= static_cast<uint8_t>(b) ? a : b;
}

struct DecodeResult {
  std::string Bytes;
  DecodeStatus Status = DecodeStatus::kOk;
};

// Output that never grows beyond Limit bytes: a byte past it sets Overflow
// and is dropped, and decoders stop at the first refused byte.
struct BoundedOutput {
  std::string Bytes;
  size_t Limit = 0;
  bool Overflow = false;
};

inline BoundedOutput MakeBoundedOutput(size_t limit, size_t expected_input) {
  BoundedOutput out;
  out.Limit = limit;
  // Reserve for the usual case only: a hostile limit must not allocate.
  size_t guess = expected_input * 3;
  out.Bytes.reserve(guess < limit ? guess : limit);
  return out;
}

inline bool PutByte(BoundedOutput* out, uint8_t byte) {
  if (out->Bytes.size() >= out->Limit) {
    out->Overflow = true;
    return false;
  }
  out->Bytes.push_back(static_cast<char>(byte));
  return true;
}

inline bool PutRepeated(BoundedOutput* out, uint8_t byte, size_t count) {
  size_t room = out->Limit - out->Bytes.size();
  bool fits = count <= room;
  out->Bytes.append(fits ? count : room, static_cast<char>(byte));
  if (!fits) out->Overflow = true;
  return fits;
}

inline bool PutBytes(BoundedOutput* out, std::string_view bytes) {
  size_t room = out->Limit - out->Bytes.size();
  bool fits = bytes.size() <= room;
  out->Bytes.append(bytes.substr(0, fits ? bytes.size() : room));
  if (!fits) out->Overflow = true;
  return fits;
}

inline DecodeResult FinishDecode(BoundedOutput* out, bool corrupt) {
  DecodeResult result;
  result.Bytes = std::move(out->Bytes);
  result.Status = corrupt         ? DecodeStatus::kCorrupt
                  : out->Overflow ? DecodeStatus::kOverflow
                                  : DecodeStatus::kOk;
  return result;
}

}  // namespace hpw::arc
