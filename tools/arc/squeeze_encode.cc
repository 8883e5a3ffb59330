#include <array>
#include <cstdint>
#include <queue>
#include <vector>

#include "arc/byte_order.h"
#include "arc/squeeze.h"

namespace hpw::arc {
namespace {

constexpr int kSymbolCount = 257;  // the bytes and EOF
constexpr int kEofSymbol = 256;
constexpr int kMaxCodeLength = 16;

using SymbolCounts = std::array<uint64_t, kSymbolCount>;

// A Huffman tree while it is built: ids below kSymbolCount are leaves.
struct BuildTree {
  std::vector<int> Left, Right;  // per inner node, indexed id - kSymbolCount
  int Root = -1;
};

struct QueueEntry {
  uint64_t Weight;
  int Height;
  int Id;
  bool operator>(const QueueEntry& other) const {
    if (Weight != other.Weight) return Weight > other.Weight;
    if (Height != other.Height) return Height > other.Height;
    return Id > other.Id;
  }
};

BuildTree BuildHuffmanTree(const SymbolCounts& counts) {
  std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>> queue;
  for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
    if (counts[symbol] > 0) queue.push({counts[symbol], 0, symbol});
  }
  BuildTree tree;
  if (queue.size() == 1) {
    // Only EOF: one node with EOF on both sides still gives a readable tree.
    int only = queue.top().Id;
    tree.Left.push_back(only);
    tree.Right.push_back(only);
    tree.Root = kSymbolCount;
    return tree;
  }
  while (queue.size() > 1) {
    QueueEntry a = queue.top();
    queue.pop();
    QueueEntry b = queue.top();
    queue.pop();
    int id = kSymbolCount + static_cast<int>(tree.Left.size());
    tree.Left.push_back(a.Id);
    tree.Right.push_back(b.Id);
    queue.push({a.Weight + b.Weight, (a.Height > b.Height ? a.Height : b.Height) + 1, id});
  }
  tree.Root = queue.top().Id;
  return tree;
}

// Inner nodes in breadth-first order from the root, which becomes node 0.
std::vector<int> NumberNodes(const BuildTree& tree) {
  std::vector<int> order{tree.Root};
  for (size_t i = 0; i < order.size(); ++i) {
    int inner = order[i] - kSymbolCount;
    for (int child : {tree.Left[inner], tree.Right[inner]}) {
      if (child >= kSymbolCount && child != order[i]) order.push_back(child);
    }
  }
  return order;
}

struct SymbolCode {
  uint32_t Bits = 0;  // bit i is the turn taken at depth i
  int Length = 0;
};

void AssignCodes(const BuildTree& tree, int id, SymbolCode code,
                 std::array<SymbolCode, kSymbolCount>* codes) {
  if (id < kSymbolCount) {
    (*codes)[id] = code;
    return;
  }
  int inner = id - kSymbolCount;
  SymbolCode left{code.Bits, code.Length + 1};
  SymbolCode right{code.Bits | (1u << code.Length), code.Length + 1};
  AssignCodes(tree, tree.Left[inner], left, codes);
  // The lone-EOF node has EOF on both sides; its code is the left one.
  if (tree.Right[inner] != tree.Left[inner]) AssignCodes(tree, tree.Right[inner], right, codes);
}

int LongestCode(const std::array<SymbolCode, kSymbolCount>& codes) {
  int longest = 0;
  for (const SymbolCode& code : codes) longest = code.Length > longest ? code.Length : longest;
  return longest;
}

void AppendTreeTable(const BuildTree& tree, std::string* out) {
  std::vector<int> order = NumberNodes(tree);
  std::vector<int> index_of(tree.Left.size(), 0);
  for (size_t i = 0; i < order.size(); ++i) index_of[order[i] - kSymbolCount] = static_cast<int>(i);
  auto encoded = [&](int child) {
    return static_cast<uint16_t>(child < kSymbolCount ? -(child + 1)
                                                      : index_of[child - kSymbolCount]);
  };
  AppendLe16(out, static_cast<uint16_t>(order.size()));
  for (int id : order) {
    AppendLe16(out, encoded(tree.Left[id - kSymbolCount]));
    AppendLe16(out, encoded(tree.Right[id - kSymbolCount]));
  }
}

struct BitWriter {
  std::string* Out;
  uint64_t Pending = 0;
  int PendingBits = 0;
};

void WriteCode(BitWriter* writer, SymbolCode code) {
  writer->Pending |= static_cast<uint64_t>(code.Bits) << writer->PendingBits;
  writer->PendingBits += code.Length;
  while (writer->PendingBits >= 8) {
    writer->Out->push_back(static_cast<char>(writer->Pending & 0xFF));
    writer->Pending >>= 8;
    writer->PendingBits -= 8;
  }
}

void FlushBits(BitWriter* writer) {
  if (writer->PendingBits > 0) writer->Out->push_back(static_cast<char>(writer->Pending & 0xFF));
  writer->Pending = 0;
  writer->PendingBits = 0;
}

// The tree and the codes for one input, codes limited to 16 bits.
struct SqueezePlan {
  SymbolCounts Counts{};  // as found in the input, EOF counted once
  BuildTree Tree;
  std::array<SymbolCode, kSymbolCount> Codes{};
};

SqueezePlan PlanSqueeze(std::string_view packed) {
  SqueezePlan plan;
  for (char c : packed) ++plan.Counts[static_cast<uint8_t>(c)];
  plan.Counts[kEofSymbol] = 1;
  SymbolCounts weights = plan.Counts;
  for (;;) {
    plan.Tree = BuildHuffmanTree(weights);
    plan.Codes = {};
    AssignCodes(plan.Tree, plan.Tree.Root, SymbolCode{}, &plan.Codes);
    if (LongestCode(plan.Codes) <= kMaxCodeLength) return plan;
    // Flatter weights give a shallower tree; halving keeps every used
    // symbol at a weight of at least 1, so this ends with a balanced tree.
    for (uint64_t& weight : weights) weight = (weight + 1) / 2;
  }
}

}  // namespace

size_t SqueezedSize(std::string_view packed) {
  SqueezePlan plan = PlanSqueeze(packed);
  uint64_t bits = 0;
  for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
    bits += plan.Counts[symbol] * static_cast<uint64_t>(plan.Codes[symbol].Length);
  }
  return 2 + plan.Tree.Left.size() * 4 + static_cast<size_t>((bits + 7) / 8);
}

std::string SqueezeEncode(std::string_view packed) {
  SqueezePlan plan = PlanSqueeze(packed);
  std::string out;
  out.reserve(packed.size() + 1028);
  AppendTreeTable(plan.Tree, &out);
  BitWriter writer{&out};
  for (char c : packed) WriteCode(&writer, plan.Codes[static_cast<uint8_t>(c)]);
  WriteCode(&writer, plan.Codes[kEofSymbol]);
  FlushBits(&writer);
  return out;
}

}  // namespace hpw::arc
