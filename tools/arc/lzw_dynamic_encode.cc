#include <algorithm>
#include <vector>

#include "arc/lzw_dynamic.h"

namespace hpw::arc {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kFirstFree = 257;
constexpr int kStartBits = 9;
constexpr int32_t kEmptyKey = -1;

// The slot holding key, or the empty slot where it belongs.
uint32_t FindSlot(const LzwEncoder& encoder, int32_t key) {
  uint32_t mask = static_cast<uint32_t>(encoder.Keys.size() - 1);
  uint32_t slot = (static_cast<uint32_t>(key) * 2654435761u) >> (32 - encoder.HashBits);
  while (encoder.Keys[slot] != kEmptyKey && encoder.Keys[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

// Codes are packed LSB first as compress 4.0 writes them. A group of eight
// codes of one width ends on a byte boundary, so bytes can leave as soon
// as they are full; padding a group out means adding zero bits up to it.
void EmitFullBytes(LzwEncoder* encoder, std::string* out) {
  while (encoder->PendingBits >= 8) {
    out->push_back(static_cast<char>(encoder->Pending & 0xFF));
    ++encoder->Written;
    encoder->Pending >>= 8;
    encoder->PendingBits -= 8;
  }
}

void PadGroup(LzwEncoder* encoder, std::string* out) {
  int total = encoder->PendingBits + (8 - encoder->GroupCodes) * encoder->Bits;  // whole bytes
  out->push_back(static_cast<char>(encoder->Pending & 0xFF));
  out->append(static_cast<size_t>(total / 8 - 1), '\0');
  encoder->Written += static_cast<uint64_t>(total / 8);
  encoder->Pending = 0;
  encoder->PendingBits = 0;
  encoder->GroupCodes = 0;
}

// Writes one code. FreeCode is the next free table entry: when it no
// longer fits the width, or after a clear, the group is padded out and the
// width changes.
void PutCode(LzwEncoder* encoder, uint32_t code, bool clear, std::string* out) {
  encoder->Pending |= static_cast<uint64_t>(code) << encoder->PendingBits;
  encoder->PendingBits += encoder->Bits;
  EmitFullBytes(encoder, out);
  if (++encoder->GroupCodes == 8) encoder->GroupCodes = 0;
  if (encoder->FreeCode > encoder->MaxCode || clear) {
    if (encoder->GroupCodes > 0) PadGroup(encoder, out);
    if (clear) {
      encoder->Bits = kStartBits;
      encoder->MaxCode = (1u << kStartBits) - 1;
    } else {
      ++encoder->Bits;
      encoder->MaxCode = encoder->Bits == encoder->Options.MaxBits ? encoder->TableSize
                                                                   : (1u << encoder->Bits) - 1;
    }
  }
}

void ClearTable(LzwEncoder* encoder, std::string* out) {
  std::fill(encoder->Keys.begin(), encoder->Keys.end(), kEmptyKey);
  encoder->FreeCode = kFirstFree;
  PutCode(encoder, kClearCode, true, out);
}

// With the table full: clear it when the ratio of input to output has not
// improved since the last check.
void CheckRatio(LzwEncoder* encoder, std::string* out) {
  encoder->Checkpoint = encoder->InCount + encoder->Options.CheckGap;
  uint64_t written = encoder->Written > 0 ? encoder->Written : 1;
  uint64_t ratio = (encoder->InCount << 8) / written;
  if (ratio > encoder->BestRatio) {
    encoder->BestRatio = ratio;
    return;
  }
  encoder->BestRatio = 0;
  ClearTable(encoder, out);
}

bool ClearWanted(const LzwEncodeOptions& options, uint32_t codes_out) {
  return !options.ClearAfterCodes.empty() &&
         std::find(options.ClearAfterCodes.begin(), options.ClearAfterCodes.end(), codes_out) !=
             options.ClearAfterCodes.end();
}

}  // namespace

void StartLzwEncoder(LzwEncoder* encoder, const LzwEncodeOptions& options) {
  encoder->Options = options;
  encoder->TableSize = 1u << options.MaxBits;
  encoder->HashBits = options.MaxBits + 1;
  encoder->Keys.assign(size_t{1} << encoder->HashBits, kEmptyKey);
  encoder->Codes.assign(size_t{1} << encoder->HashBits, 0);
  encoder->Bits = kStartBits;
  encoder->MaxCode = (1u << kStartBits) - 1;
  encoder->Pending = 0;
  encoder->PendingBits = 0;
  encoder->GroupCodes = 0;
  encoder->Written = 0;
  encoder->Started = false;
  encoder->Current = 0;
  encoder->FreeCode = kFirstFree;
  encoder->CodesOut = 0;
  encoder->InCount = 0;
  encoder->Checkpoint = options.CheckGap;
  encoder->BestRatio = 0;
}

void LzwEncodePiece(LzwEncoder* encoder, std::string_view input, std::string* out) {
  size_t i = 0;
  if (!encoder->Started && !input.empty()) {
    encoder->Started = true;
    encoder->Current = static_cast<uint8_t>(input[0]);
    encoder->InCount = 1;
    i = 1;
  }
  for (; i < input.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(input[i]);
    ++encoder->InCount;
    int32_t key = static_cast<int32_t>(encoder->Current << 8 | byte);
    uint32_t slot = FindSlot(*encoder, key);
    if (encoder->Keys[slot] == key) {
      encoder->Current = encoder->Codes[slot];
      continue;
    }
    PutCode(encoder, encoder->Current, false, out);
    ++encoder->CodesOut;
    encoder->Current = byte;
    if (ClearWanted(encoder->Options, encoder->CodesOut)) {
      ClearTable(encoder, out);
    } else if (encoder->FreeCode < encoder->TableSize) {
      encoder->Keys[slot] = key;
      encoder->Codes[slot] = static_cast<uint16_t>(encoder->FreeCode++);
    } else if (encoder->InCount >= encoder->Checkpoint) {
      CheckRatio(encoder, out);
    }
  }
}

// The last group is not padded: only the byte holding the last bits.
void LzwEncodeEnd(LzwEncoder* encoder, std::string* out) {
  if (!encoder->Started) return;
  PutCode(encoder, encoder->Current, false, out);
  if (encoder->PendingBits > 0) {
    out->push_back(static_cast<char>(encoder->Pending & 0xFF));
    ++encoder->Written;
  }
  encoder->Started = false;
}

std::string LzwEncode(std::string_view input, const LzwEncodeOptions& options) {
  std::string out;
  if (input.empty()) return out;
  out.reserve(input.size() / 2 + 16);
  LzwEncoder encoder;
  StartLzwEncoder(&encoder, options);
  LzwEncodePiece(&encoder, input, &out);
  LzwEncodeEnd(&encoder, &out);
  return out;
}

}  // namespace hpw::arc
