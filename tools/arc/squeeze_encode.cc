#include <array>
#include <cstdint>
#include <queue>
#include <vector>

#include "arc/byte_order.h"
#include "arc/squeeze.h"

namespace hpw::arc {
namespace {

constexpr int kSymbolCount = kSqueezeSymbols;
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

// The tree and the codes for one input, codes limited to 16 bits.
struct SqueezePlan {
  SymbolCounts Counts{};  // as found in the input, EOF counted once
  BuildTree Tree;
  std::array<SymbolCode, kSymbolCount> Codes{};
};

SqueezePlan PlanSqueeze(const SqueezeCounts& byte_counts) {
  SqueezePlan plan;
  std::copy(byte_counts.begin(), byte_counts.end(), plan.Counts.begin());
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

char* WriteCode(SqueezeEncoder* encoder, int symbol, char* out) {
  encoder->Pending |= static_cast<uint64_t>(encoder->CodeBits[symbol]) << encoder->PendingBits;
  encoder->PendingBits += encoder->CodeLengths[symbol];
  while (encoder->PendingBits >= 8) {
    *out++ = static_cast<char>(encoder->Pending & 0xFF);
    encoder->Pending >>= 8;
    encoder->PendingBits -= 8;
  }
  return out;
}

}  // namespace

void CountSqueezeSymbols(std::string_view packed, SqueezeCounts* counts) {
  for (char c : packed) ++(*counts)[static_cast<uint8_t>(c)];
}

uint64_t SqueezedSize(const SqueezeCounts& counts) {
  SqueezePlan plan = PlanSqueeze(counts);
  uint64_t bits = 0;
  for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
    bits += plan.Counts[symbol] * static_cast<uint64_t>(plan.Codes[symbol].Length);
  }
  return 2 + plan.Tree.Left.size() * 4 + (bits + 7) / 8;
}

void StartSqueezeEncoder(SqueezeEncoder* encoder, const SqueezeCounts& counts, std::string* out) {
  SqueezePlan plan = PlanSqueeze(counts);
  for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
    encoder->CodeBits[symbol] = plan.Codes[symbol].Bits;
    encoder->CodeLengths[symbol] = static_cast<uint8_t>(plan.Codes[symbol].Length);
  }
  encoder->Pending = 0;
  encoder->PendingBits = 0;
  AppendTreeTable(plan.Tree, out);
}

void SqueezeEncodePiece(SqueezeEncoder* encoder, std::string_view packed, std::string* out) {
  // A code is at most 16 bits: two bytes per input byte at most.
  size_t base = out->size();
  out->resize(base + packed.size() * 2 + 8);
  char* at = out->data() + base;
  for (char c : packed) at = WriteCode(encoder, static_cast<uint8_t>(c), at);
  out->resize(static_cast<size_t>(at - out->data()));
}

void SqueezeEncodeEnd(SqueezeEncoder* encoder, std::string* out) {
  char tail[8];
  char* at = tail;
  at = WriteCode(encoder, kEofSymbol, at);
  if (encoder->PendingBits > 0) *at++ = static_cast<char>(encoder->Pending & 0xFF);
  encoder->Pending = 0;
  encoder->PendingBits = 0;
  out->append(tail, static_cast<size_t>(at - tail));
}

size_t SqueezedSize(std::string_view packed) {
  SqueezeCounts counts{};
  CountSqueezeSymbols(packed, &counts);
  return static_cast<size_t>(SqueezedSize(counts));
}

std::string SqueezeEncode(std::string_view packed) {
  SqueezeCounts counts{};
  CountSqueezeSymbols(packed, &counts);
  SqueezeEncoder encoder;
  std::string out;
  out.reserve(packed.size() + 1028);
  StartSqueezeEncoder(&encoder, counts, &out);
  SqueezeEncodePiece(&encoder, packed, &out);
  SqueezeEncodeEnd(&encoder, &out);
  return out;
}

}  // namespace hpw::arc
