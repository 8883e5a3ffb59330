// The two CRCs of the archives against their check values and against their
// definitions, one bit at a time.
#include "text/crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace hpw {
namespace {

uint32_t BitwiseCrc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

uint16_t BitwiseCrc16(const std::string& bytes) {
  uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(CrcTest, CheckValuesAndContinuation) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc16("123456789"), 0xBB3D);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc16(""), 0);
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
  EXPECT_EQ(Crc16("6789", Crc16("12345")), 0xBB3D);
}

// Every length up to a few words (the CRC-16 folds four bytes at a time,
// libdeflate many more), and a large buffer taken whole and in uneven
// pieces, as the walk reads a member.
TEST(CrcTest, AgreesWithTheBitwiseDefinitions) {
  const std::string bytes = RandomBytes(300, 7);
  for (size_t length = 0; length <= bytes.size(); ++length) {
    const std::string part = bytes.substr(0, length);
    EXPECT_EQ(Crc32(part), BitwiseCrc32(part)) << length;
    EXPECT_EQ(Crc16(part), BitwiseCrc16(part)) << length;
  }
  const std::string large = RandomBytes(200003, 11);
  uint32_t crc32 = 0;
  uint16_t crc16 = 0;
  for (size_t at = 0, piece = 1; at < large.size(); at += piece, piece = piece * 3 + 1) {
    const std::string_view part = std::string_view(large).substr(at, piece);
    crc32 = Crc32(part, crc32);
    crc16 = Crc16(part, crc16);
  }
  EXPECT_EQ(crc32, BitwiseCrc32(large));
  EXPECT_EQ(Crc32(large), crc32);
  EXPECT_EQ(crc16, BitwiseCrc16(large));
  EXPECT_EQ(Crc16(large), crc16);
}

}  // namespace
}  // namespace hpw
