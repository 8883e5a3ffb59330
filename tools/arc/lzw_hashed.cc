/*
 * Unpacks 12-bit LZW data whose codes are slots of a hash table that the decoder rebuilds as it
 * reads. StartCrunchDecoder has to run first; PullCrunchDecoded then hands out the waiting string
 * and has DecodeNextString fetch another when that is used up. Until the table is full, a string
 * after the first adds one entry, built from the code before it. AddCrunchEntry must therefore
 * place entries slot for slot as the encoder did, or later codes name the wrong strings.
 */
#include "arc/lzw_hashed.h"

#include <cstring>
#include <memory>
#include <utility>

#include "arc/byte_order.h"

namespace hpw::arc {
namespace {

constexpr uint16_t kSlotMask = kCrunchSlots - 1;
constexpr uint16_t kProbeStep = 101;

// The codes as they come, MSB first: code k starts at bit 12k.
bool ReadCode(CrunchDecoder* decoder, uint16_t* code) {
  // At most 11 bits are left over here, so a loaded byte makes at most 19 and the 24-bit mask
  // drops only bits already taken. From AB CD EF the first call gives 0xABC and keeps 4 bits, the
  // second loads one byte and gives 0xDEF. Fewer than 12 bits at the end make no code.
  while (decoder->BitCount < 12) {
    uint8_t byte = 0;
    if (!NextInputByte(&decoder->In, &byte)) return false;
    decoder->BitBuffer = (decoder->BitBuffer << 8 | byte) & 0xFFFFFF;
    decoder->BitCount += 8;
  }
  decoder->BitCount -= 12;
  *code = static_cast<uint16_t>((decoder->BitBuffer >> decoder->BitCount) & 0xFFF);
  return true;
}

// Puts the string of a known slot into out, first byte first. False when
// the chain is broken (hostile data), which the length cap also catches.
bool SlotString(const CrunchTable& table, uint16_t slot, CrunchText* stack, size_t* length) {
  size_t depth = 0;
  for (;;) {
    if (!table.Used[slot] || depth == kCrunchSlots) return false;
    (*stack)[depth++] = table.Follower[slot];
    // Tested before the mask below, which would turn 0xFFFF into the ordinary slot 0xFFF.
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
  // For the single byte 65, 0xFFFF + 65 is cut to 64; with 0x800 set the key is 2112, its square
  // 4460544, and shift and mask give slot 64. kMultiply puts the same byte in slot 2112.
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
      // After 4096 tries every slot has been seen taken. The table is still unchanged then, as the
      // link is written only once a free slot turns up.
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
  // The ascending order matters: a byte whose home slot is taken is placed by what came before it,
  // so another order could give other codes.
  for (int byte = 0; byte < 256; ++byte) {
    AddCrunchEntry(table, kNoPredecessor, static_cast<uint8_t>(byte), &ignored);
  }
}

void StartCrunchDecoder(CrunchDecoder* decoder, ByteSource data, CrunchHash hash) {
  decoder->In.From = data;
  decoder->In.At = decoder->In.End = 0;
  if (!decoder->Table) decoder->Table = std::make_unique<CrunchTable>();
  InitCrunchTable(hash, decoder->Table.get());
  decoder->BitBuffer = 0;
  decoder->BitCount = 0;
  decoder->TextAt = decoder->TextLength = 0;
  decoder->Previous = 0;
  decoder->First = true;
  decoder->CorruptAfterText = decoder->Corrupt = decoder->Ended = false;
}

namespace {

// Takes the next code and leaves its string waiting in Text; false at the
// end of the data or on a broken chain.
bool DecodeNextString(CrunchDecoder* decoder) {
  CrunchTable* table = decoder->Table.get();
  uint16_t code = 0;
  if (!ReadCode(decoder, &code)) return false;
  size_t length = 0;
  if (!decoder->First && !table->Used[code]) {
    // Not yet known: the string of the previous code and its first byte.
    if (!SlotString(*table, decoder->Previous, &decoder->Text, &length)) {
      decoder->Corrupt = true;
      return false;
    }
    // "AAA" can come as the code of A, then a slot still empty: "A" plus its own first byte gives
    // "AA", the string the entry added below stands for. SlotString gives at most 4096 bytes, so
    // this writes no further than the last byte of Text.
    decoder->Text[length++] = decoder->Text[0];
  } else if (!SlotString(*table, code, &decoder->Text, &length)) {
    decoder->Corrupt = true;
    return false;
  }
  if (!decoder->First && table->Added < kCrunchAdditions) {
    uint16_t ignored;
    if (!AddCrunchEntry(table, decoder->Previous, decoder->Text[0], &ignored)) {
      // The string is handed on all the same: the damage lies after it.
      decoder->CorruptAfterText = true;
    } else {
      ++table->Added;
    }
  }
  decoder->Previous = code;
  decoder->First = false;
  decoder->TextAt = 0;
  decoder->TextLength = length;
  return true;
}

}  // namespace

size_t PullCrunchDecoded(void* context, char* out, size_t room) {
  auto* decoder = static_cast<CrunchDecoder*>(context);
  size_t given = 0;
  while (given < room) {
    if (decoder->TextAt < decoder->TextLength) {
      given += HandOnWaiting(reinterpret_cast<const char*>(decoder->Text.data()),
                             decoder->TextLength, &decoder->TextAt, out + given, room - given);
      continue;
    }
    if (decoder->CorruptAfterText) {
      decoder->Corrupt = true;
      decoder->Ended = true;
    }
    // Ended stays set, so later calls give 0 without reading the source again.
    if (decoder->Ended || !DecodeNextString(decoder)) {
      decoder->Ended = true;
      break;
    }
  }
  return given;
}

DecodeResult CrunchDecode(std::string_view data, CrunchHash hash, size_t limit) {
  MemorySource memory{data};
  CrunchDecoder decoder;
  StartCrunchDecoder(&decoder, SourceOf(&memory), hash);
  return DecodeWhole(ByteSource{&decoder, PullCrunchDecoded}, limit, &decoder.Corrupt);
}

}  // namespace hpw::arc
