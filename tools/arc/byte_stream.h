// Bytes pulled through the decoding stages a piece at a time, so that no
// stage ever holds a whole member: each stage asks the one before it for
// bytes as it needs them, and the last one is asked by whoever writes the
// file.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hpw::arc {

// Pull puts up to room bytes at out and answers how many; 0 only at the
// end, and from then on always 0.
struct ByteSource {
  void* Context = nullptr;
  size_t (*Pull)(void* context, char* out, size_t room) = nullptr;
};

inline size_t PullFrom(ByteSource source, char* out, size_t room) {
  return source.Pull(source.Context, out, room);
}

// Bytes held in memory, handed out at most MaxPiece at a time (tests use
// small pieces to cross every boundary a stage has).
struct MemorySource {
  std::string_view Rest;
  size_t MaxPiece = SIZE_MAX;
};

inline size_t PullMemory(void* context, char* out, size_t room) {
  auto* memory = static_cast<MemorySource*>(context);
  size_t count = std::min({room, memory->Rest.size(), memory->MaxPiece});
  if (count > 0) std::memcpy(out, memory->Rest.data(), count);
  memory->Rest.remove_prefix(count);
  return count;
}

inline ByteSource SourceOf(MemorySource* memory) { return ByteSource{memory, PullMemory}; }

// A stage's input: a piece of what the stage before gave, taken a byte or
// a stretch at a time.
constexpr size_t kInputPiece = 16384;

struct InputBuffer {
  ByteSource From;
  std::array<char, kInputPiece> Data;
  size_t At = 0;
  size_t End = 0;
};

// True when at least one byte is waiting (pulling more when none is).
inline bool InputWaiting(InputBuffer* in) {
  if (in->At < in->End) return true;
  in->At = 0;
  in->End = PullFrom(in->From, in->Data.data(), in->Data.size());
  return in->End > 0;
}

inline bool NextInputByte(InputBuffer* in, uint8_t* byte) {
  if (!InputWaiting(in)) return false;
  *byte = static_cast<uint8_t>(in->Data[in->At++]);
  return true;
}

// What comes out of a stage, capped at Limit bytes. Asked for more once
// the limit is reached, it asks its stage for one byte: when one comes, the
// data would have given more than allowed (Overflow), and the stage is not
// asked again.
struct CappedSource {
  ByteSource From;
  uint64_t Limit = 0;
  uint64_t Given = 0;
  bool Overflow = false;
  bool Ended = false;
};

inline size_t PullCapped(void* context, char* out, size_t room) {
  auto* capped = static_cast<CappedSource*>(context);
  if (capped->Ended || room == 0) return 0;
  if (capped->Given == capped->Limit) {
    char probe;
    capped->Overflow = PullFrom(capped->From, &probe, 1) > 0;
    capped->Ended = true;
    return 0;
  }
  uint64_t left = capped->Limit - capped->Given;
  size_t got = PullFrom(capped->From, out, left < room ? static_cast<size_t>(left) : room);
  if (got == 0) capped->Ended = true;
  capped->Given += got;
  return got;
}

inline ByteSource SourceOf(CappedSource* capped) { return ByteSource{capped, PullCapped}; }

// Pulls a source to its end, throwing the bytes away.
inline void DrainSource(ByteSource source) {
  char sink[4096];
  while (PullFrom(source, sink, sizeof sink) > 0) {
  }
}

}  // namespace hpw::arc
