/*
 * Expands squeezed data: a table of tree nodes comes first, then a bit stream that is walked from
 * node 0 down to a leaf for each symbol. StartSqueezeDecoder must run before the first
 * PullUnsqueezed, which reads the table on that call. The current node and the unused bits stay in
 * the decoder between calls, so output can be drawn in pieces of any size.
 */
#include <cstdint>
#include <vector>

#include "arc/squeeze.h"

namespace hpw::arc {
namespace {

constexpr int kMaxNodes = 256;
constexpr int kEofSymbol = 256;

bool ReadLe16From(InputBuffer* in, uint16_t* value) {
  uint8_t low = 0, high = 0;
  if (!NextInputByte(in, &low) || !NextInputByte(in, &high)) return false;
  *value = static_cast<uint16_t>(low | high << 8);
  return true;
}

bool ReadTree(SqueezeDecoder* decoder) {
  uint16_t nodes = 0;
  if (!ReadLe16From(&decoder->In, &nodes) || nodes > kMaxNodes) return false;
  decoder->Child.resize(static_cast<size_t>(nodes) * 2);
  for (int16_t& child : decoder->Child) {
    uint16_t value = 0;
    if (!ReadLe16From(&decoder->In, &value)) return false;
    child = static_cast<int16_t>(value);
  }
  // A node must point inside the table and a leaf name a symbol, so that
  // the walk below never leaves it; loops only cost input bits.
  for (int16_t child : decoder->Child) {
    if (child >= nodes || child < -(kEofSymbol + 1)) return false;
  }
  return true;
}

}  // namespace

void StartSqueezeDecoder(SqueezeDecoder* decoder, ByteSource data) {
  decoder->In.From = data;
  decoder->In.At = decoder->In.End = 0;
  decoder->Child.clear();
  decoder->TreeRead = decoder->Corrupt = decoder->Ended = false;
  decoder->Node = 0;
  decoder->BitsLeft = 0;
}

size_t PullUnsqueezed(void* context, char* out, size_t room) {
  auto* decoder = static_cast<SqueezeDecoder*>(context);
  if (!decoder->TreeRead) {
    // Set before the read, so a table that fails is not tried again: later calls find Ended set
    // and give 0 bytes.
    decoder->TreeRead = true;
    decoder->Corrupt = !ReadTree(decoder);
    // A bad table, or one of EOF alone, gives nothing.
    decoder->Ended = decoder->Corrupt || decoder->Child.empty();
  }
  size_t given = 0;
  while (given < room && !decoder->Ended) {
    if (decoder->BitsLeft == 0) {
      if (!NextInputByte(&decoder->In, &decoder->Byte)) {
        decoder->Ended = true;
        break;
      }
      decoder->BitsLeft = 8;
    }
    // Node n keeps its children at 2n for a 0 bit and 2n + 1 for a 1 bit; bits are taken lowest
    // first.
    int child = decoder->Child[decoder->Node * 2 + (decoder->Byte & 1)];
    decoder->Byte >>= 1;
    --decoder->BitsLeft;
    if (child >= 0) {
      decoder->Node = static_cast<size_t>(child);
      continue;
    }
    // Leaves are stored as -(symbol + 1), which keeps symbol 0 apart from node 0: -66 gives 65,
    // and -257 gives 256, the end.
    int symbol = -(child + 1);
    decoder->Node = 0;
    if (symbol == kEofSymbol) {
      decoder->Ended = true;
      break;
    }
    out[given++] = static_cast<char>(symbol);
  }
  return given;
}

DecodeResult SqueezeDecode(std::string_view data, size_t limit) {
  MemorySource memory{data};
  SqueezeDecoder decoder;
  StartSqueezeDecoder(&decoder, SourceOf(&memory));
  return DecodeWhole(ByteSource{&decoder, PullUnsqueezed}, limit, &decoder.Corrupt);
}

}  // namespace hpw::arc
