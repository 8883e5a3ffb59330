// The old hashed crunch (methods 5-7): the slots arc uses and round trips
// through the test encoder, including a table that fills up.
#include "arc/lzw_hashed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "arc_test_support.h"
#include "crunch_test_encoder.h"

namespace hpw::arc {
namespace {

using namespace std::string_literals;

TEST(CrunchSlotTest, ByteRootsLandWhereArcPutsThem) {
  // (0xFFFF + c) | 0x800, squared, middle bits: byte 0 lands in 0x800 and
  // byte 1 in 0.
  EXPECT_EQ(CrunchHomeSlot(CrunchHash::kSquare, kNoPredecessor, 0), 0x800);
  EXPECT_EQ(CrunchHomeSlot(CrunchHash::kSquare, kNoPredecessor, 1), 0);
  auto table = std::make_unique<CrunchTable>();
  InitCrunchTable(CrunchHash::kSquare, table.get());
  EXPECT_TRUE(table->Used[0x800]);
  EXPECT_EQ(table->Follower[0x800], 0);
  EXPECT_EQ(table->Follower[0], 1);
  EXPECT_EQ(std::count(table->Used.begin(), table->Used.end(), true), 256);
}

TEST(CrunchSlotTest, ATakenSlotSendsTheEntryPastTheChainEnd) {
  auto table = std::make_unique<CrunchTable>();
  InitCrunchTable(CrunchHash::kMultiply, table.get());
  uint16_t first = 0, second = 0;
  ASSERT_TRUE(AddCrunchEntry(table.get(), 65, 66, &first));
  // The same pair again finds its slot taken, and first ends the chain:
  // the probe starts 101 slots past it and takes the first free slot.
  uint16_t expected = (first + 101) & 0xFFF;
  while (table->Used[expected]) expected = (expected + 1) & 0xFFF;
  ASSERT_TRUE(AddCrunchEntry(table.get(), 65, 66, &second));
  EXPECT_EQ(second, expected);
  EXPECT_EQ(table->Next[first], second);
}

struct CrunchCase {
  const char* What;
  std::string Input;
  CrunchHash Hash;
};

void PrintTo(const CrunchCase& c, std::ostream* os) { *os << c.What; }

class CrunchRoundTripTest : public ::testing::TestWithParam<CrunchCase> {};

TEST_P(CrunchRoundTripTest, DecodesToItsInput) {
  const CrunchCase& c = GetParam();
  std::string data = testing::CrunchEncode(c.Input, c.Hash);
  DecodeResult back = CrunchDecode(data, c.Hash, c.Input.size());
  EXPECT_EQ(back.Status, DecodeStatus::kOk);
  EXPECT_TRUE(back.Bytes == c.Input) << back.Bytes.size() << " of " << c.Input.size();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CrunchRoundTripTest,
    ::testing::Values(
        CrunchCase{"one_byte_square", "x", CrunchHash::kSquare},
        CrunchCase{"odd_codes", "abc", CrunchHash::kSquare},
        CrunchCase{"kwkwk_square", std::string(500, 'A'), CrunchHash::kSquare},
        CrunchCase{"kwkwk_multiply", std::string(500, 'A'), CrunchHash::kMultiply},
        CrunchCase{"text_square", testing::WordText(20000, 9), CrunchHash::kSquare},
        CrunchCase{"text_multiply", testing::WordText(20000, 9), CrunchHash::kMultiply},
        // Enough codes to fill all 4096 slots; after that nothing is added.
        CrunchCase{"full_table_square", testing::RandomBytes(30000, 10), CrunchHash::kSquare},
        CrunchCase{"full_table_multiply", testing::WordText(200000, 11), CrunchHash::kMultiply}),
    [](const ::testing::TestParamInfo<CrunchCase>& info) { return info.param.What; });

TEST(CrunchDecodeTest, AFirstCodeOfAnEmptySlotIsCorrupt) {
  // A slot that holds no byte yet cannot start the stream.
  auto table = std::make_unique<CrunchTable>();
  InitCrunchTable(CrunchHash::kSquare, table.get());
  uint16_t free_slot = 0;
  while (table->Used[free_slot]) ++free_slot;
  std::string data = {static_cast<char>(free_slot >> 4), static_cast<char>((free_slot & 15) << 4)};
  EXPECT_EQ(CrunchDecode(data, CrunchHash::kSquare, 10).Status, DecodeStatus::kCorrupt);
}

TEST(CrunchDecodeTest, TheOutputLimitHolds) {
  std::string data = testing::CrunchEncode(std::string(5000, 'A'), CrunchHash::kSquare);
  DecodeResult cut = CrunchDecode(data, CrunchHash::kSquare, 1000);
  EXPECT_EQ(cut.Bytes, std::string(1000, 'A'));
  EXPECT_EQ(cut.Status, DecodeStatus::kOverflow);
}

}  // namespace
}  // namespace hpw::arc
