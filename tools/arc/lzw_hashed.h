// The old 12-bit "crunch" of methods 5, 6 and 7. A code is a slot of a
// 4096-entry hash table; codes are 12 bits, MSB first, two per three bytes,
// with no end code. Method 5 is the LZW alone, 6 and 7 unpack RLE90 after
// it, and 7 uses a faster hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "arc/byte_stream.h"
#include "arc/decode_output.h"

namespace hpw::arc {

enum class CrunchHash : uint8_t {
  kSquare,    // methods 5 and 6: the middle bits of a square
  kMultiply,  // method 7
};

constexpr size_t kCrunchSlots = 4096;
constexpr int kCrunchAdditions = kCrunchSlots - 256;  // the table then is full
constexpr uint16_t kNoPredecessor = 0xFFFF;

// The string table both sides build. Next links the slots that were taken
// when an entry hashed onto them; 0 ends such a chain.
struct CrunchTable {
  CrunchHash Hash = CrunchHash::kSquare;
  std::array<uint16_t, kCrunchSlots> Predecessor{};
  std::array<uint16_t, kCrunchSlots> Next{};
  std::array<uint8_t, kCrunchSlots> Follower{};
  std::array<bool, kCrunchSlots> Used{};
  int Added = 0;  // entries added after the 256 bytes
};

// The slot arc first tries for (predecessor, follower).
uint16_t CrunchHomeSlot(CrunchHash hash, uint16_t predecessor, uint8_t follower);

// A table holding the 256 single bytes, placed as arc places them.
void InitCrunchTable(CrunchHash hash, CrunchTable* table);

// Adds (predecessor, follower) where arc would put it and answers the slot;
// a taken home slot sends it past the end of that slot's chain. False when
// no slot is free.
bool AddCrunchEntry(CrunchTable* table, uint16_t predecessor, uint8_t follower, uint16_t* slot);

// Decodes the LZW stage of methods 5-7, at most limit bytes.
DecodeResult CrunchDecode(std::string_view data, CrunchHash hash, size_t limit);

// A string is at most one byte per slot, plus the byte an unknown code adds.
using CrunchText = std::array<uint8_t, kCrunchSlots + 1>;

// The same, pulling the data from a source.
struct CrunchDecoder {
  InputBuffer In;
  std::unique_ptr<CrunchTable> Table;
  uint32_t BitBuffer = 0;  // the input bits not yet taken: the lowest BitCount
  int BitCount = 0;
  CrunchText Text{};  // the string of the last code, TextAt to TextLength
  size_t TextAt = 0;
  size_t TextLength = 0;
  uint16_t Previous = 0;
  bool First = true;
  bool CorruptAfterText = false;  // the table broke after the waiting string
  bool Corrupt = false;
  bool Ended = false;
};

void StartCrunchDecoder(CrunchDecoder* decoder, ByteSource data, CrunchHash hash);
size_t PullCrunchDecoded(void* decoder, char* out, size_t room);

}  // namespace hpw::arc
