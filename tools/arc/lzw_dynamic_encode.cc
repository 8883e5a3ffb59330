#include <algorithm>
#include <vector>

#include "arc/lzw_dynamic.h"

namespace hpw::arc {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kFirstFree = 257;
constexpr int kStartBits = 9;
constexpr int32_t kEmptyKey = -1;

// (prefix code, byte) -> code, open addressing with linear probing, with
// twice as many slots as the table has codes so probe runs stay short.
struct StringHash {
  int Bits;
  std::vector<int32_t> Keys;
  std::vector<uint16_t> Codes;
};

StringHash MakeStringHash(int max_bits) {
  size_t size = size_t{1} << (max_bits + 1);
  return StringHash{max_bits + 1, std::vector<int32_t>(size, kEmptyKey),
                    std::vector<uint16_t>(size, 0)};
}

// The slot holding key, or the empty slot where it belongs.
uint32_t FindSlot(const StringHash& hash, int32_t key) {
  uint32_t mask = static_cast<uint32_t>(hash.Keys.size() - 1);
  uint32_t slot = (static_cast<uint32_t>(key) * 2654435761u) >> (32 - hash.Bits);
  while (hash.Keys[slot] != kEmptyKey && hash.Keys[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

// Packs codes LSB first as compress 4.0 writes them. A group of eight
// codes of one width ends on a byte boundary, so bytes can leave as soon
// as they are full; padding a group out means adding zero bits up to it.
struct CodeWriter {
  std::string* Out;
  int MaxBits;
  uint32_t TableSize;
  int Bits = kStartBits;
  uint32_t MaxCode = (1u << kStartBits) - 1;
  uint64_t Pending = 0;
  int PendingBits = 0;
  int GroupCodes = 0;  // codes written in the current group
};

void EmitFullBytes(CodeWriter* writer) {
  while (writer->PendingBits >= 8) {
    writer->Out->push_back(static_cast<char>(writer->Pending & 0xFF));
    writer->Pending >>= 8;
    writer->PendingBits -= 8;
  }
}

void PadGroup(CodeWriter* writer) {
  int total = writer->PendingBits + (8 - writer->GroupCodes) * writer->Bits;  // whole bytes
  writer->Out->push_back(static_cast<char>(writer->Pending & 0xFF));
  writer->Out->append(static_cast<size_t>(total / 8 - 1), '\0');
  writer->Pending = 0;
  writer->PendingBits = 0;
  writer->GroupCodes = 0;
}

// Writes one code. free_code is the next free table entry: when it no
// longer fits the width, or after a clear, the group is padded out and the
// width changes.
void PutCode(CodeWriter* writer, uint32_t code, uint32_t free_code, bool clear) {
  writer->Pending |= static_cast<uint64_t>(code) << writer->PendingBits;
  writer->PendingBits += writer->Bits;
  EmitFullBytes(writer);
  if (++writer->GroupCodes == 8) writer->GroupCodes = 0;
  if (free_code > writer->MaxCode || clear) {
    if (writer->GroupCodes > 0) PadGroup(writer);
    if (clear) {
      writer->Bits = kStartBits;
      writer->MaxCode = (1u << kStartBits) - 1;
    } else {
      ++writer->Bits;
      writer->MaxCode =
          writer->Bits == writer->MaxBits ? writer->TableSize : (1u << writer->Bits) - 1;
    }
  }
}

// The last group is not padded: only the byte holding the last bits.
void FlushCodes(CodeWriter* writer) {
  if (writer->PendingBits > 0) writer->Out->push_back(static_cast<char>(writer->Pending & 0xFF));
}

struct LzwEncodeState {
  StringHash Hash;
  uint32_t FreeCode = kFirstFree;
  uint32_t CodesOut = 0;
  size_t InCount = 0;
  size_t Checkpoint = 0;
  uint64_t BestRatio = 0;
};

void ClearTable(LzwEncodeState* state, CodeWriter* writer) {
  std::fill(state->Hash.Keys.begin(), state->Hash.Keys.end(), kEmptyKey);
  state->FreeCode = kFirstFree;
  PutCode(writer, kClearCode, state->FreeCode, true);
}

// With the table full: clear it when the ratio of input to output has not
// improved since the last check.
void CheckRatio(LzwEncodeState* state, CodeWriter* writer, size_t gap) {
  state->Checkpoint = state->InCount + gap;
  uint64_t written = writer->Out->size() > 0 ? writer->Out->size() : 1;
  uint64_t ratio = (static_cast<uint64_t>(state->InCount) << 8) / written;
  if (ratio > state->BestRatio) {
    state->BestRatio = ratio;
    return;
  }
  state->BestRatio = 0;
  ClearTable(state, writer);
}

bool ClearWanted(const LzwEncodeOptions& options, uint32_t codes_out) {
  return std::find(options.ClearAfterCodes.begin(), options.ClearAfterCodes.end(), codes_out) !=
         options.ClearAfterCodes.end();
}

}  // namespace

std::string LzwEncode(std::string_view input, const LzwEncodeOptions& options) {
  std::string out;
  if (input.empty()) return out;
  out.reserve(input.size() / 2 + 16);
  CodeWriter writer{&out, options.MaxBits, 1u << options.MaxBits};
  LzwEncodeState state{MakeStringHash(options.MaxBits)};
  state.Checkpoint = options.CheckGap;
  uint32_t current = static_cast<uint8_t>(input[0]);
  state.InCount = 1;
  for (size_t i = 1; i < input.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(input[i]);
    ++state.InCount;
    int32_t key = static_cast<int32_t>(current << 8 | byte);
    uint32_t slot = FindSlot(state.Hash, key);
    if (state.Hash.Keys[slot] == key) {
      current = state.Hash.Codes[slot];
      continue;
    }
    PutCode(&writer, current, state.FreeCode, false);
    ++state.CodesOut;
    current = byte;
    if (ClearWanted(options, state.CodesOut)) {
      ClearTable(&state, &writer);
    } else if (state.FreeCode < writer.TableSize) {
      state.Hash.Keys[slot] = key;
      state.Hash.Codes[slot] = static_cast<uint16_t>(state.FreeCode++);
    } else if (state.InCount >= state.Checkpoint) {
      CheckRatio(&state, &writer, options.CheckGap);
    }
  }
  PutCode(&writer, current, state.FreeCode, false);
  FlushCodes(&writer);
  return out;
}

}  // namespace hpw::arc
