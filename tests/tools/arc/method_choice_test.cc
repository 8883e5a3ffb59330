// Choosing the method as arc 5.21 does, and every method's member decoding
// back to the original.
#include "arc/method_choice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "arc/crc16.h"
#include "arc/member_codec.h"
#include "arc_test_support.h"

namespace hpw::arc {
namespace {

// The four sizes are what each method would need for the same input, and Method is the one that
// must win.
struct ChoiceCase {
  size_t Stored, Packed, Squeezed, Crunched;
  uint8_t Method;
};

class ChooseMethodTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseMethodTest, FollowsArcsOrder) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(ChooseMethod(c.Stored, c.Packed, c.Squeezed, c.Crunched), c.Method);
}

// In the row 100, 90, 90, 95 packed beats stored but only ties with squeezed, so it loses, and
// squeezed then wins because 90 is below 95. With 80 and 80 the tie goes to crunched. The last row
// has nothing to store, so any coder's overhead loses.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ChooseMethodTest,
    ::testing::Values(
        ChoiceCase{100, 100, 100, 100, kMethodStored},  // ties go to stored
        ChoiceCase{100, 101, 150, 120, kMethodStored}, ChoiceCase{100, 90, 95, 95, kMethodPacked},
        ChoiceCase{100, 90, 90, 95, kMethodSqueezed},  // packed must be strictly smaller
        ChoiceCase{100, 90, 80, 80, kMethodCrunched},  // squeezed must beat crunched
        ChoiceCase{100, 99, 80, 70, kMethodCrunched}, ChoiceCase{0, 0, 10, 1, kMethodStored}));

struct EncodeCase {
  const char* What;
  std::string Input;
  uint8_t Method;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.What; }

class EncodeMemberTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeMemberTest, PicksTheMethodAndDecodesBack) {
  const EncodeCase& c = GetParam();
  EncodedMember member = EncodeMember(c.Input);
  EXPECT_EQ(member.Method, c.Method);
  EXPECT_EQ(member.Crc, Crc16(c.Input));
  EXPECT_EQ(member.OriginalSize, c.Input.size());
  // Ties go to stored, so a compressed member must be strictly smaller than its input.
  if (member.Method != kMethodStored) {
    EXPECT_LT(member.Data.size(), c.Input.size());
  }
  // Only the fields set here come from the encoder. They are carried over by hand so that
  // MemberIntact judges the decoded bytes as it would for a member read from an archive.
  MemberHeader header;
  header.Method = member.Method;
  header.Crc = member.Crc;
  header.OriginalSize = member.OriginalSize;
  DecodeResult back = DecodeMemberData(member.Method, member.Data, member.OriginalSize);
  EXPECT_TRUE(MemberIntact(header, back));
  EXPECT_TRUE(back.Bytes == c.Input);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EncodeMemberTest,
    ::testing::Values(EncodeCase{"empty", "", kMethodStored},
                      EncodeCase{"random", testing::RandomBytes(3000, 20), kMethodStored},
                      EncodeCase{"runs", testing::RandomWithRuns(4000, 21), kMethodPacked},
                      EncodeCase{"skewed", testing::SkewedNoRuns(3000, 22), kMethodSqueezed},
                      EncodeCase{"text", testing::WordText(6000, 23), kMethodCrunched},
                      EncodeCase{"marker_bytes", std::string(300, '\x90'), kMethodCrunched}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.What; });

TEST(MemberIntactTest, WantsTheSizeAndTheCrc) {
  MemberHeader header;
  header.Crc = Crc16("abc");
  header.OriginalSize = 3;
  DecodeResult decoded;
  decoded.Bytes = "abc";
  EXPECT_TRUE(MemberIntact(header, decoded));
  decoded.Status = DecodeStatus::kOverflow;  // extra data, cut off: forgiven
  EXPECT_TRUE(MemberIntact(header, decoded));
  // The bytes still match, so the status alone must cause the refusal.
  decoded.Status = DecodeStatus::kCorrupt;
  EXPECT_FALSE(MemberIntact(header, decoded));
  decoded.Status = DecodeStatus::kOk;
  // Same length, one byte changed: only the CRC can tell.
  decoded.Bytes = "abd";
  EXPECT_FALSE(MemberIntact(header, decoded));
  decoded.Bytes = "ab";
  // The CRC is made to fit the shortened bytes, leaving the size as the only mismatch.
  header.Crc = Crc16("ab");
  EXPECT_FALSE(MemberIntact(header, decoded));
}

// The values lie on both sides of the known range 1 to 9, and one has the high bit set. Each must
// be reported as unknown, not passed through as stored data.
TEST(DecodeMemberTest, UnknownMethodIsAnError) {
  for (uint8_t method : {0, 10, 11, 30, 0x82}) {
    EXPECT_EQ(DecodeMemberData(method, "data", 4).Status, DecodeStatus::kUnknownMethod)
        << int(method);
  }
}

}  // namespace
}  // namespace hpw::arc
