// Dynamic LZW (methods 8 and 9): round trips, the width schedule, clears in
// the middle of a group, and the end of the stream.
#include "arc/lzw_dynamic.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "arc/member_codec.h"
#include "arc_test_support.h"

namespace hpw::arc {
namespace {

using namespace std::string_literals;

// Every adjacent pair distinct, so that each byte becomes a code of its own.
std::string DistinctPairs(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i & 0xFF));
  return bytes;
}

struct LzwCase {
  const char* What;
  std::string Input;
  int MaxBits;
  std::vector<uint32_t> ClearAfter;
};

void PrintTo(const LzwCase& c, std::ostream* os) { *os << c.What; }

class LzwRoundTripTest : public ::testing::TestWithParam<LzwCase> {};

TEST_P(LzwRoundTripTest, DecodesToItsInput) {
  const LzwCase& c = GetParam();
  LzwEncodeOptions options;
  options.MaxBits = c.MaxBits;
  options.CheckGap = c.MaxBits == kSquashMaxBits ? kSquashCheckGap : kCrunchCheckGap;
  options.ClearAfterCodes = c.ClearAfter;
  std::string body = LzwEncode(c.Input, options);
  DecodeResult back = LzwDecode(body, c.MaxBits, c.Input.size());
  EXPECT_EQ(back.Status, DecodeStatus::kOk);
  EXPECT_TRUE(back.Bytes == c.Input) << "decoded " << back.Bytes.size() << " of " << c.Input.size();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LzwRoundTripTest,
    ::testing::Values(
        LzwCase{"empty", "", 12, {}}, LzwCase{"one_byte", "x", 12, {}},
        LzwCase{"kwkwk", std::string(1000, 'A'), 12, {}},
        LzwCase{"text12", testing::WordText(20000, 4), 12, {}},
        LzwCase{"text13", testing::WordText(20000, 4), 13, {}},
        LzwCase{"big_text_clears12", testing::WordText(500000, 5), 12, {}},
        LzwCase{"big_text_clears13", testing::WordText(500000, 5), 13, {}},
        LzwCase{"random_clears", testing::RandomBytes(200000, 6), 12, {}},
        LzwCase{"forced_clears", testing::WordText(60000, 7), 12, {5, 100, 700, 1000, 3000}},
        LzwCase{"forced_clears13", testing::WordText(60000, 7), 13, {5, 100, 700, 1000, 3000}},
        LzwCase{"clear_at_group_end", testing::WordText(20000, 8), 12, {8, 16, 24}}),
    [](const ::testing::TestParamInfo<LzwCase>& info) { return info.param.What; });

TEST(LzwEncodeTest, BigTextMakesTheEncoderClearOnItsOwn) {
  // Once the table is full, the ratio checks clear it on a long text; with
  // checks too far apart to happen the output must differ.
  std::string text = testing::WordText(500000, 5);
  LzwEncodeOptions never;
  never.CheckGap = text.size() * 2;
  EXPECT_NE(LzwEncode(text, LzwEncodeOptions{}), LzwEncode(text, never));
}

TEST(LzwWidthTest, ExactlyNineBitCodesFillWholeGroups) {
  // 256 codes of 9 bits: 288 bytes; the width change after them pads nothing.
  std::string input = DistinctPairs(256);
  std::string body = LzwEncode(input, LzwEncodeOptions{});
  EXPECT_EQ(body.size(), 288u);
  EXPECT_EQ(LzwDecode(body, 12, 256).Bytes, input);
}

TEST(LzwWidthTest, The257thCodeIsTenBitsAndTheEndIsNotPadded) {
  std::string input = DistinctPairs(257);
  std::string body = LzwEncode(input, LzwEncodeOptions{});
  EXPECT_EQ(body.size(), 288u + 2u);  // 10 bits in 2 bytes, not a padded group
  EXPECT_EQ(LzwDecode(body, 12, 257).Bytes, input);
}

// Literal codes packed LSB first with widths 9, 10, 11 (and 12) for 256,
// 512, 1024 (and 2048) codes, as arc's output showed: the width changes at
// body offsets 288, 928, 2336 and 5408.
std::string LiteralCodeStream(size_t codes, int max_bits) {
  std::string body;
  uint64_t pending = 0;
  int pending_bits = 0;
  for (size_t i = 0; i < codes; ++i) {
    int width = i < 256 ? 9 : i < 768 ? 10 : i < 1792 ? 11 : i < 3840 ? 12 : 13;
    if (width > max_bits) width = max_bits;
    pending |= static_cast<uint64_t>(i & 0xFF) << pending_bits;
    pending_bits += width;
    while (pending_bits >= 8) {
      body.push_back(static_cast<char>(pending & 0xFF));
      pending >>= 8;
      pending_bits -= 8;
    }
  }
  if (pending_bits > 0) body.push_back(static_cast<char>(pending & 0xFF));
  return body;
}

TEST(LzwWidthTest, ReaderFollowsArcsWidthSchedule) {
  for (int max_bits : {12, 13}) {
    std::string body = LiteralCodeStream(5000, max_bits);
    if (max_bits == 13) {
      EXPECT_EQ(LiteralCodeStream(3840, 13).size(), 5408u);
    }
    EXPECT_EQ(LiteralCodeStream(1792, 12).size(), 2336u);
    DecodeResult back = LzwDecode(body, max_bits, 5000);
    EXPECT_EQ(back.Status, DecodeStatus::kOk);
    EXPECT_EQ(back.Bytes, DistinctPairs(5000)) << max_bits;
  }
}

TEST(LzwWidthTest, ClearDiscardsTheRestOfItsGroup) {
  // 'a' 'b' CLEAR at 9 bits fill 27 bits of a 72-bit group; the reader must
  // skip to the next 9-byte group, where 'c' follows.
  std::string body(9, '\0');
  uint64_t bits = uint64_t{'a'} | uint64_t{'b'} << 9 | uint64_t{256} << 18 | uint64_t{'z'} << 27;
  for (int i = 0; i < 8; ++i) body[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  body += "c\x00"s;  // 'c' as the first 9-bit code of the next group
  EXPECT_EQ(LzwDecode(body, 12, 100).Bytes, "abc");
}

struct BadLzw {
  const char* What;
  std::string Body;
};

void PrintTo(const BadLzw& c, std::ostream* os) { *os << c.What; }

class LzwCorruptTest : public ::testing::TestWithParam<BadLzw> {};

TEST_P(LzwCorruptTest, IsCorrupt) {
  EXPECT_EQ(LzwDecode(GetParam().Body, 12, 100).Status, DecodeStatus::kCorrupt);
}

INSTANTIATE_TEST_SUITE_P(Streams, LzwCorruptTest,
                         ::testing::Values(
                             // First code 300: not a byte.
                             BadLzw{"first_code_not_a_byte", "\x2C\x01\x00"s},
                             // 'a', then code 400 while 257 is the next free one.
                             BadLzw{"code_beyond_the_table", "\x61\x20\x03\x00"s}),
                         [](const ::testing::TestParamInfo<BadLzw>& info) {
                           return info.param.What;
                         });

TEST(CrunchedMemberTest, RequiresTheLeadingTwelve) {
  std::string body = LzwEncode("hello hello hello", LzwEncodeOptions{});
  EXPECT_EQ(DecodeMemberData(kMethodCrunched, "\x0C" + body, 17).Status, DecodeStatus::kOk);
  EXPECT_EQ(DecodeMemberData(kMethodCrunched, "\x0D" + body, 17).Status, DecodeStatus::kCorrupt);
  EXPECT_EQ(DecodeMemberData(kMethodCrunched, "", 17).Status, DecodeStatus::kCorrupt);
}

}  // namespace
}  // namespace hpw::arc
