// The Huffman stage of method 4: round trips, the trees ARC readers expect,
// and readers' leniency on arc's own cut-off EOF.
#include "arc/squeeze.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "arc/byte_order.h"
#include "arc_test_support.h"

namespace hpw::arc {
namespace {

using namespace std::string_literals;

// The depth of the deepest leaf of a squeeze table, -1 when the table is
// not a tree reachable from node 0.
int TreeDepth(const std::string& data, int node, int depth) {
  if (depth > 300) return -1;
  int deepest = depth;
  for (int side = 0; side < 2; ++side) {
    int16_t child = static_cast<int16_t>(ReadLe16(data, 2 + node * 4 + side * 2));
    int below = child >= 0 ? TreeDepth(data, child, depth + 1) : depth + 1;
    if (below < 0) return -1;
    deepest = below > deepest ? below : deepest;
  }
  return deepest;
}

// Frequencies along the Fibonacci numbers give the deepest Huffman trees.
std::string FibonacciInput() {
  std::string text;
  uint64_t a = 1, b = 1;
  for (int symbol = 0; symbol < 24; ++symbol) {
    text.append(a, static_cast<char>('a' + symbol));
    uint64_t next = a + b;
    a = b;
    b = next;
  }
  return text;
}

struct SqueezeCase {
  const char* What;
  std::string Input;
};

void PrintTo(const SqueezeCase& c, std::ostream* os) { *os << c.What; }

class SqueezeRoundTripTest : public ::testing::TestWithParam<SqueezeCase> {};

TEST_P(SqueezeRoundTripTest, DecodesToItsInputWithCodesOfAtMost16BitsAndItsPredictedSize) {
  const std::string& input = GetParam().Input;
  std::string data = SqueezeEncode(input);
  EXPECT_EQ(SqueezedSize(input), data.size());
  DecodeResult back = SqueezeDecode(data, input.size());
  EXPECT_EQ(back.Status, DecodeStatus::kOk);
  EXPECT_EQ(back.Bytes, input);
  int nodes = ReadLe16(data, 0);
  ASSERT_GE(nodes, 1);
  ASSERT_LE(nodes, 256);
  int depth = TreeDepth(data, 0, 0);
  EXPECT_GE(depth, 1);
  EXPECT_LE(depth, 16);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SqueezeRoundTripTest,
    ::testing::Values(SqueezeCase{"one_symbol", "Q"}, SqueezeCase{"empty", ""},
                      SqueezeCase{"text", testing::WordText(5000, 1)},
                      SqueezeCase{"skewed", testing::SkewedNoRuns(4000, 2)},
                      SqueezeCase{"every_byte", testing::RandomBytes(20000, 3)},
                      SqueezeCase{"fibonacci_depth", FibonacciInput()}),
    [](const ::testing::TestParamInfo<SqueezeCase>& info) { return info.param.What; });

TEST(SqueezeTreeTest, OneSymbolGivesOneNode) {
  // nomarch refuses a tree of 0 nodes, so "Q" must give a real node.
  std::string data = SqueezeEncode("Q");
  EXPECT_EQ(ReadLe16(data, 0), 1);
}

TEST(SqueezeDecodeTest, AcceptsATreeOfNoNodesAsEofAlone) {
  DecodeResult result = SqueezeDecode("\x00\x00"s, 10);
  EXPECT_EQ(result.Status, DecodeStatus::kOk);
  EXPECT_EQ(result.Bytes, "");
}

TEST(SqueezeDecodeTest, EndOfDataEndsDecodingWhenTheEofCodeIsMissing) {
  // One node: bit 0 gives 'Q', bit 1 gives EOF. A zero byte is eight Qs
  // and no EOF, as arc's writer leaves it when the EOF does not fit.
  std::string data = "\x01\x00"s + "\xAE\xFF"s /* -('Q'+1) */ + "\xFF\xFE"s /* -257 */ + "\x00"s;
  DecodeResult result = SqueezeDecode(data, 100);
  EXPECT_EQ(result.Status, DecodeStatus::kOk);
  EXPECT_EQ(result.Bytes, std::string(8, 'Q'));
}

TEST(SqueezeDecodeTest, EofStopsBeforeThePaddingBits) {
  // 'Q', 'Q', EOF, then padding that would read as more Qs.
  std::string data = "\x01\x00"s + "\xAE\xFF"s + "\xFF\xFE"s + "\x04"s;
  EXPECT_EQ(SqueezeDecode(data, 100).Bytes, "QQ");
}

struct BadTree {
  const char* What;
  std::string Data;
};

void PrintTo(const BadTree& c, std::ostream* os) { *os << c.What; }

class SqueezeBadTreeTest : public ::testing::TestWithParam<BadTree> {};

TEST_P(SqueezeBadTreeTest, IsCorrupt) {
  DecodeResult result = SqueezeDecode(GetParam().Data, 100);
  EXPECT_EQ(result.Status, DecodeStatus::kCorrupt);
  EXPECT_EQ(result.Bytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SqueezeBadTreeTest,
    ::testing::Values(BadTree{"no_count", "\x01"s},
                      BadTree{"too_many_nodes", "\x01\x01"s + std::string(257 * 4, '\xFF')},
                      BadTree{"table_cut_off", "\x02\x00"s + "\xFF\xFE\xFF\xFE"s},
                      BadTree{"node_out_of_range", "\x01\x00"s + "\x01\x00\xFF\xFE"s + "\x00"s},
                      BadTree{"symbol_out_of_range", "\x01\x00"s + "\xFE\xFE\xFF\xFE"s + "\x00"s}),
    [](const ::testing::TestParamInfo<BadTree>& info) { return info.param.What; });

}  // namespace
}  // namespace hpw::arc
