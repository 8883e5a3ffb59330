// CRC-16/ARC and the RLE90 stage against the known vectors.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "arc/crc16.h"
#include "arc/rle90.h"
#include "arc_test_support.h"

namespace hpw::arc {
namespace {

using namespace std::string_literals;

// Checks Crc16 and the RLE90 coder by direct calls, without files or programs. The CRC is compared
// with fixed values and with a slow bitwise version written here. Each encoder vector is also
// decoded again, so one table covers both directions. A second table feeds the decoder sequences
// chosen for its special rules, and the last test checks its output limit.
TEST(Crc16Test, MatchesArcOnKnownInputs) {
  EXPECT_EQ(Crc16("123456789"), 0xBB3D);
  EXPECT_EQ(Crc16(""), 0x0000);
  // Continuing a CRC over a second part gives the CRC of the whole.
  EXPECT_EQ(Crc16("6789", Crc16("12345")), 0xBB3D);
}

// The CRC one bit at a time, as the polynomial defines it.
uint16_t BitwiseCrc(const std::string& bytes) {
  uint16_t crc = 0;
  // The bytes are read as unsigned; a negative char would be sign-extended and disturb the high
  // half of the CRC.
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The lowest bit goes first, and 0xA001 is the polynomial 0x8005 with its bits reversed. A
    // single byte 0x01 runs through A001, F001, D801, CC01, C601, C301 and C181 to C0C1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

TEST(Crc16Test, AgreesWithTheBitwiseDefinitionAtEveryLength) {
  std::string bytes = testing::RandomBytes(64, 99);
  // The bound is inclusive, so both the empty string and all 64 bytes are compared.
  for (size_t length = 0; length <= bytes.size(); ++length) {
    EXPECT_EQ(Crc16(bytes.substr(0, length)), BitwiseCrc(bytes.substr(0, length))) << length;
  }
}

struct RleCase {
  const char* What;
  std::string Raw;
  std::string Packed;
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.What; }

class RleEncodeTest : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleEncodeTest, PacksLikeArcAndUnpacksBack) {
  const RleCase& c = GetParam();
  EXPECT_EQ(RleEncode(c.Raw), c.Packed);
  // The limit is exactly the original size, so output that just fills it must still give kOk and
  // not kOverflow.
  DecodeResult back = RleDecode(c.Packed, c.Raw.size());
  EXPECT_EQ(back.Status, DecodeStatus::kOk);
  EXPECT_EQ(back.Bytes, c.Raw);
}

std::string A(size_t n) { return std::string(n, 'A'); }

// The count includes the first byte and stops at 255, so 511 splits into 255 + 255 + 1. Two equal
// bytes stay as they are, because the packed form takes three. The literals are split after \xFF
// since a following A would be read as another hex digit, and the s suffix keeps the zero bytes.
INSTANTIATE_TEST_SUITE_P(Vectors, RleEncodeTest,
                         ::testing::Values(RleCase{"empty", "", ""}, RleCase{"single", "A", "A"},
                                           RleCase{"two", A(2), "AA"},
                                           RleCase{"three", A(3), "A\x90\x03"},
                                           RleCase{"255", A(255), "A\x90\xFF"},
                                           RleCase{"256", A(256),
                                                   "A\x90\xFF"
                                                   "A"},
                                           RleCase{"257", A(257),
                                                   "A\x90\xFF"
                                                   "AA"},
                                           RleCase{"510", A(510),
                                                   "A\x90\xFF"
                                                   "A\x90\xFF"},
                                           RleCase{"511", A(511),
                                                   "A\x90\xFF"
                                                   "A\x90\xFF"
                                                   "A"},
                                           RleCase{"marker", "\x90", "\x90\x00"s},
                                           RleCase{"marker run is never packed",
                                                   std::string(300, '\x90'),
                                                   [] {
                                                     std::string s;
                                                     // Each marker is escaped on its own, so 300 bytes
                                                     // grow to 600.
                                                     for (int i = 0; i < 300; ++i) s += "\x90\x00"s;
                                                     return s;
                                                   }()},
                                           RleCase{"run after a literal marker",
                                                   "\x90"
                                                   "AAAA",
                                                   "\x90\x00"
                                                   "A\x90\x04"s},
                                           RleCase{"mixed", "xyyzzz", "xyyz\x90\x03"}),
                         [](const ::testing::TestParamInfo<RleCase>& info) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores in test names,
                           // so the blanks in the case names are replaced.
                           for (const char* p = info.param.What; *p; ++p)
                             name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

struct RleDecodeCase {
  std::string Packed;
  std::string Raw;
};

class RleDecodeTest : public ::testing::TestWithParam<RleDecodeCase> {};

TEST_P(RleDecodeTest, FollowsArcAndNomarch) {
  DecodeResult result = RleDecode(GetParam().Packed, 1000);
  EXPECT_EQ(result.Bytes, GetParam().Raw);
}

// A count of n adds n - 1 copies of the last byte. In the first case 05 therefore adds four 0x41
// after the literal 0x90, and in the third 03 adds two zero bytes.
INSTANTIATE_TEST_SUITE_P(Quirks, RleDecodeTest,
                         ::testing::Values(
                             // A literal 0x90 does not become the byte a run repeats.
                             RleDecodeCase{"\x41\x90\x00\x90\x05"s, "\x41\x90\x41\x41\x41\x41"s},
                             // A count of 1 adds nothing.
                             RleDecodeCase{"B\x90\x01"
                                           "C"s,
                                           "BC"},
                             // A run at the very start repeats 0x00.
                             RleDecodeCase{"\x90\x03"s, "\x00\x00"s},
                             // A marker cut off at the end is dropped.
                             RleDecodeCase{"AB\x90"s, "AB"}));

TEST(RleDecodeLimitTest, StopsAtTheLimitAndSaysSo) {
  // The run would unpack to 255 bytes. The ten that fit are kept, and the status reports that more
  // were to come.
  DecodeResult result = RleDecode("A\x90\xFF", 10);
  EXPECT_EQ(result.Bytes, A(10));
  EXPECT_EQ(result.Status, DecodeStatus::kOverflow);
}

}  // namespace
}  // namespace hpw::arc
