#include "arc/lzw_hashed.h"

#include <memory>
#include <utility>

#include "arc/byte_order.h"

namespace hpw::arc {
namespace {

constexpr uint16_t kSlotMask = kCrunchSlots - 1;
constexpr uint16_t kProbeStep = 101;

// A string is at most one byte per slot, plus the byte an unknown code adds.
using CrunchText = std::array<uint8_t, kCrunchSlots + 1>;

// The codes as they come, MSB first: code k starts at bit 12k.
struct CodeReader {
  std::string_view Data;
  size_t NextBit = 0;
};

bool ReadCode(CodeReader* reader, uint16_t* code) {
  if (reader->NextBit + 12 > reader->Data.size() * 8) return false;
  size_t at = reader->NextBit / 8;
  uint8_t first = ByteAt(reader->Data, at), second = ByteAt(reader->Data, at + 1);
  *code = reader->NextBit % 8 == 0 ? static_cast<uint16_t>(first << 4 | second >> 4)
                                   : static_cast<uint16_t>((first & 0x0F) << 8 | second);
  reader->NextBit += 12;
  return true;
}

// Puts the string of a known slot into out, first byte first. False when
// the chain is broken (hostile data), which the length cap also catches.
bool SlotString(const CrunchTable& table, uint16_t slot, CrunchText* stack, size_t* length) {
  size_t depth = 0;
  for (;;) {
    if (!table.Used[slot] || depth == kCrunchSlots) return false;
    (*stack)[depth++] = table.Follower[slot];
    if (table.Predecessor[slot] == kNoPredecessor) break;
    slot = table.Predecessor[slot] & kSlotMask;
  }
  for (size_t i = 0; i < depth / 2; ++i) std::swap((*stack)[i], (*stack)[depth - 1 - i]);
  *length = depth;
  return true;
}

}  // namespace

uint16_t CrunchHomeSlot(CrunchHash hash, uint16_t predecessor, uint8_t follower) {
  uint32_t sum = static_cast<uint32_t>(predecessor) + follower;
  if (hash == CrunchHash::kMultiply) {
    return static_cast<uint16_t>(((sum & 0xFFFF) * 15073u) & kSlotMask);
  }
  uint32_t key = (sum | 0x800) & 0xFFFF;
  return static_cast<uint16_t>(((key * key) >> 6) & kSlotMask);
}

bool AddCrunchEntry(CrunchTable* table, uint16_t predecessor, uint8_t follower, uint16_t* slot) {
  uint16_t at = CrunchHomeSlot(table->Hash, predecessor, follower);
  if (table->Used[at]) {
    uint16_t end = at;
    for (size_t steps = 0; table->Next[end] != 0 && steps < kCrunchSlots; ++steps)
      end = table->Next[end];
    uint16_t probe = static_cast<uint16_t>((end + kProbeStep) & kSlotMask);
    size_t tried = 0;
    while (table->Used[probe]) {
      if (++tried == kCrunchSlots) return false;
      probe = static_cast<uint16_t>((probe + 1) & kSlotMask);
    }
    table->Next[end] = probe;
    at = probe;
  }
  table->Used[at] = true;
  table->Next[at] = 0;
  table->Predecessor[at] = predecessor;
  table->Follower[at] = follower;
  *slot = at;
  return true;
}

void InitCrunchTable(CrunchHash hash, CrunchTable* table) {
  *table = CrunchTable{};
  table->Hash = hash;
  uint16_t ignored;
  for (int byte = 0; byte < 256; ++byte) {
    AddCrunchEntry(table, kNoPredecessor, static_cast<uint8_t>(byte), &ignored);
  }
}

DecodeResult CrunchDecode(std::string_view data, CrunchHash hash, size_t limit) {
  BoundedOutput out = MakeBoundedOutput(limit, data.size());
  auto table = std::make_unique<CrunchTable>();
  InitCrunchTable(hash, table.get());
  CrunchText text;
  CodeReader reader{data};
  uint16_t code, previous = 0;
  size_t length = 0;
  bool first = true;
  while (ReadCode(&reader, &code)) {
    if (!first && !table->Used[code]) {
      // Not yet known: the string of the previous code and its first byte.
      if (!SlotString(*table, previous, &text, &length)) return FinishDecode(&out, true);
      text[length++] = text[0];
    } else if (!SlotString(*table, code, &text, &length)) {
      return FinishDecode(&out, true);
    }
    if (!PutBytes(&out, std::string_view(reinterpret_cast<const char*>(text.data()), length)))
      break;
    if (!first && table->Added < kCrunchAdditions) {
      uint16_t ignored;
      if (!AddCrunchEntry(table.get(), previous, text[0], &ignored))
        return FinishDecode(&out, true);
      ++table->Added;
    }
    previous = code;
    first = false;
  }
  return FinishDecode(&out, false);
}

}  // namespace hpw::arc
