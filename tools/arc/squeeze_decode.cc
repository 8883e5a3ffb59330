#include <cstdint>
#include <vector>

#include "arc/byte_order.h"
#include "arc/squeeze.h"

namespace hpw::arc {
namespace {

constexpr int kMaxNodes = 256;
constexpr int kEofSymbol = 256;

struct SqueezeTree {
  std::vector<int16_t> Child;  // 2 per node: left, right
  size_t BitsStart = 0;        // offset of the first code byte
};

bool ReadTree(std::string_view data, SqueezeTree* tree) {
  if (data.size() < 2) return false;
  int nodes = ReadLe16(data, 0);
  size_t table_end = 2 + static_cast<size_t>(nodes) * 4;
  if (nodes > kMaxNodes || table_end > data.size()) return false;
  tree->Child.resize(static_cast<size_t>(nodes) * 2);
  for (size_t i = 0; i < tree->Child.size(); ++i) {
    int16_t child = static_cast<int16_t>(ReadLe16(data, 2 + i * 2));
    // A node must point inside the table and a leaf name a symbol, so that
    // the walk below never leaves it; loops only cost input bits.
    if (child >= nodes || child < -(kEofSymbol + 1)) return false;
    tree->Child[i] = child;
  }
  tree->BitsStart = table_end;
  return true;
}

}  // namespace

DecodeResult SqueezeDecode(std::string_view data, size_t limit) {
  BoundedOutput out = MakeBoundedOutput(limit, data.size());
  SqueezeTree tree;
  if (!ReadTree(data, &tree)) return FinishDecode(&out, true);
  if (tree.Child.empty()) return FinishDecode(&out, false);  // EOF alone
  size_t node = 0;
  for (size_t at = tree.BitsStart; at < data.size(); ++at) {
    uint8_t byte = ByteAt(data, at);
    for (int bit = 0; bit < 8; ++bit, byte >>= 1) {
      int child = tree.Child[node * 2 + (byte & 1)];
      if (child >= 0) {
        node = static_cast<size_t>(child);
        continue;
      }
      int symbol = -(child + 1);
      if (symbol == kEofSymbol || !PutByte(&out, static_cast<uint8_t>(symbol))) {
        return FinishDecode(&out, false);
      }
      node = 0;
    }
  }
  return FinishDecode(&out, false);
}

}  // namespace hpw::arc
