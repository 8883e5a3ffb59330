#include <vector>

#include "arc/byte_order.h"
#include "arc/lzw_dynamic.h"

namespace hpw::arc {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kFirstFree = 257;
constexpr int kStartBits = 9;

// Reads codes as compress 4.0 does: a group of Bits bytes at a time, the
// rest of a group thrown away when the width changes or after a clear.
struct CodeGroups {
  std::string_view Data;
  size_t GroupStart = 0;
  size_t GroupBytes = 0;
  size_t BitOffset = 0;  // in the current group
  size_t BitLimit = 0;   // a code may start below this offset
  int Bits = kStartBits;
  uint32_t MaxCode = (1u << kStartBits) - 1;
};

// The next group; false when the data holds no whole code any more.
bool StartGroup(CodeGroups* groups) {
  groups->GroupStart += groups->GroupBytes;
  if (groups->GroupStart >= groups->Data.size()) return false;
  size_t left = groups->Data.size() - groups->GroupStart;
  groups->GroupBytes = left < static_cast<size_t>(groups->Bits) ? left : groups->Bits;
  groups->BitOffset = 0;
  if (groups->GroupBytes * 8 < static_cast<size_t>(groups->Bits)) return false;
  groups->BitLimit = groups->GroupBytes * 8 - (groups->Bits - 1);
  return true;
}

uint32_t CodeAt(const CodeGroups& groups) {
  size_t bit = groups.GroupStart * 8 + groups.BitOffset;
  size_t at = bit / 8;
  uint32_t window = 0;
  for (size_t i = 0; i < 3 && at + i < groups.Data.size(); ++i) {
    window |= static_cast<uint32_t>(ByteAt(groups.Data, at + i)) << (8 * i);
  }
  return (window >> (bit % 8)) & ((1u << groups.Bits) - 1);
}

struct LzwDecodeState {
  int MaxBits;
  uint32_t TableSize;  // 1 << MaxBits
  uint32_t FreeCode = kFirstFree;
  bool Cleared = false;
};

bool NextCode(CodeGroups* groups, LzwDecodeState* state, uint32_t* code) {
  if (state->Cleared || groups->BitOffset >= groups->BitLimit ||
      state->FreeCode > groups->MaxCode) {
    if (state->Cleared) {
      groups->Bits = kStartBits;
      groups->MaxCode = (1u << kStartBits) - 1;
      state->Cleared = false;
    } else if (state->FreeCode > groups->MaxCode) {
      ++groups->Bits;
      groups->MaxCode =
          groups->Bits == state->MaxBits ? state->TableSize : (1u << groups->Bits) - 1;
    }
    if (!StartGroup(groups)) return false;
  }
  *code = CodeAt(*groups);
  groups->BitOffset += groups->Bits;
  return true;
}

}  // namespace

DecodeResult LzwDecode(std::string_view body, int max_bits, size_t limit) {
  BoundedOutput out = MakeBoundedOutput(limit, body.size());
  LzwDecodeState state{max_bits, 1u << max_bits};
  std::vector<uint16_t> prefix(state.TableSize);
  std::vector<uint8_t> suffix(state.TableSize);
  // A string is at most one byte per table entry plus the byte of a code
  // that is not in the table yet; it is built from its end.
  std::vector<char> text(state.TableSize + 1);
  CodeGroups groups{body};
  uint32_t code = 0, previous = 0;
  uint8_t first_byte = 0;
  bool fresh = true;  // at the start or after a clear
  while (NextCode(&groups, &state, &code)) {
    if (code == kClearCode) {
      state.Cleared = true;
      state.FreeCode = kFirstFree;
      fresh = true;
      continue;
    }
    if (fresh) {
      if (code > 0xFF) return FinishDecode(&out, true);
      if (!PutByte(&out, static_cast<uint8_t>(code))) break;
      previous = code;
      first_byte = static_cast<uint8_t>(code);
      fresh = false;
      continue;
    }
    uint32_t incoming = code;
    size_t top = text.size();
    if (code >= state.FreeCode) {
      if (code > state.FreeCode) return FinishDecode(&out, true);
      text[--top] = static_cast<char>(first_byte);
      code = previous;
    }
    // prefix[c] < c for every entry, so this walk ends.
    while (code > 0xFF) {
      text[--top] = static_cast<char>(suffix[code]);
      code = prefix[code];
    }
    first_byte = static_cast<uint8_t>(code);
    text[--top] = static_cast<char>(first_byte);
    if (!PutBytes(&out, std::string_view(text.data() + top, text.size() - top))) break;
    if (state.FreeCode < state.TableSize) {
      prefix[state.FreeCode] = static_cast<uint16_t>(previous);
      suffix[state.FreeCode] = first_byte;
      ++state.FreeCode;
    }
    previous = incoming;
  }
  return FinishDecode(&out, false);
}

}  // namespace hpw::arc
