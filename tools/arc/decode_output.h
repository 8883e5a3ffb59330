// What every decoder produces: the bytes, capped at a limit the caller takes
// from the member header, and how the decoding went.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "arc/byte_stream.h"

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

// A stage's outcome once it ended: corrupt when it met data that cannot be
// valid, else overflow when its cap cut it.
inline DecodeStatus StageStatus(bool corrupt, const CappedSource& capped) {
  return corrupt           ? DecodeStatus::kCorrupt
         : capped.Overflow ? DecodeStatus::kOverflow
                           : DecodeStatus::kOk;
}

// Hands on what a decoder holds waiting, text from *at to end, into out
// (at most room bytes); answers how many it gave and moves *at on.
inline size_t HandOnWaiting(const char* text, size_t end, size_t* at, char* out, size_t room) {
  const size_t count = std::min(end - *at, room);
  std::memcpy(out, text + *at, count);
  *at += count;
  return count;
}

// Pulls a stage to its end, at most limit bytes; *corrupt (when given) is
// the stage's verdict once it ended. For the callers that hold data whole.
inline DecodeResult DecodeWhole(ByteSource stage, size_t limit, const bool* corrupt) {
  CappedSource capped{stage, limit};
  DecodeResult result;
  char piece[16384];
  for (;;) {
    size_t got = PullCapped(&capped, piece, sizeof piece);
    if (got == 0) break;
    result.Bytes.append(piece, got);
  }
  result.Status = StageStatus(corrupt != nullptr && *corrupt, capped);
  return result;
}

}  // namespace hpw::arc
