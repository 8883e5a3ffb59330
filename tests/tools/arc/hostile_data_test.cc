// Decoders fed damaged and made-up data: they must stay inside their
// buffers (the sanitizer build checks that) and never give more than the
// header's original size.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "arc/arc_archive.h"
#include "arc/lzw_dynamic.h"
#include "arc/member_codec.h"
#include "arc/method_choice.h"
#include "arc/rle90.h"
#include "arc/squeeze.h"
#include "arc_test_support.h"
#include "crunch_test_encoder.h"

namespace hpw::arc {
namespace {

constexpr uint8_t kAllMethods[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// Every method's valid data for a text, cut at many lengths and with a
// byte flipped, decodes within the limit.
TEST(HostileDataTest, CutAndFlippedStreamsStayWithinTheLimit) {
  std::string input = testing::WordText(1500, 30);
  std::mt19937 random(31);
  for (uint8_t method : kAllMethods) {
    std::string data = testing::MethodData(method, input);
    DecodeResult intact = DecodeMemberData(method, data, input.size());
    ASSERT_TRUE(intact.Bytes == input) << int(method);
    for (size_t cut = 0; cut <= data.size(); cut += 7) {
      std::string damaged = data.substr(0, cut);
      if (!damaged.empty())
        damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
      for (size_t limit : {size_t{0}, size_t{10}, input.size()}) {
        DecodeResult result = DecodeMemberData(method, damaged, limit);
        ASSERT_LE(result.Bytes.size(), limit) << int(method) << " cut " << cut;
      }
    }
  }
}

TEST(HostileDataTest, RandomBytesStayWithinTheLimit) {
  for (uint32_t seed = 0; seed < 40; ++seed) {
    std::string data = testing::RandomBytes(50 + seed * 37, seed);
    if (seed % 2 == 0) data[0] = '\x0C';  // past method 8's first check
    for (uint8_t method : kAllMethods) {
      DecodeResult result = DecodeMemberData(method, data, 5000);
      ASSERT_LE(result.Bytes.size(), 5000u) << int(method) << " seed " << seed;
    }
  }
}

TEST(HostileDataTest, ExpandingDataIsCutAtTheLimit) {
  // Each "A 90 FF" gives 255 bytes from 3: a small member that claims to
  // be tiny must not grow to the expansion's size.
  std::string bomb;
  for (int i = 0; i < 10000; ++i) bomb += "A\x90\xFF";
  DecodeResult result = DecodeMemberData(kMethodPacked, bomb, 100);
  EXPECT_EQ(result.Bytes.size(), 100u);
  EXPECT_EQ(result.Status, DecodeStatus::kOverflow);
  DecodeResult squeezed = DecodeMemberData(kMethodSqueezed, EncodeMember(bomb).Data, 100);
  EXPECT_LE(squeezed.Bytes.size(), 100u);
}

TEST(HostileDataTest, ScanNeverReachesPastTheArchive) {
  std::mt19937 random(32);
  for (int round = 0; round < 300; ++round) {
    std::string archive = testing::RandomBytes(random() % 200, round);
    if (!archive.empty()) archive[0] = '\x1A';
    if (archive.size() > 1) archive[1] = static_cast<char>(random() % 12);
    ArchiveScan scan = ScanArchive(archive);
    for (const ArchiveMember& member : scan.Members) {
      ASSERT_LE(member.DataOffset(), archive.size());
      if (!member.DataCut) {
        ASSERT_LE(member.DataOffset() + member.Header.CompressedSize, archive.size());
      }
    }
  }
}

}  // namespace
}  // namespace hpw::arc
