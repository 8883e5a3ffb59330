// Member headers and the archive scan: the exact bytes arc writes, method
// 1's short header, and the damage readers meet in the field.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "arc/arc_archive.h"
#include "arc/crc16.h"
#include "arc_test_support.h"

namespace hpw::arc {
namespace {

using namespace std::string_literals;

// arc storing "123456789" as check.txt.
const std::string kCheckArchive = "\x1a\x02"s + "check.txt\0\0\0\0"s + "\x09\x00\x00\x00"s +
                                  "\x96\x5d"s + "\xfd\x21"s + "\x3d\xbb"s + "\x09\x00\x00\x00"s +
                                  "123456789" + "\x1a\x00"s;

// The header of kCheckArchive in decoded form. Numbers are stored there low byte first, so the
// date 0x5d96 appears as 96 5d and the CRC 0xbb3d as 3d bb.
MemberHeader CheckHeader() {
  MemberHeader header;
  header.Method = kMethodStored;
  header.Name = "check.txt";
  header.CompressedSize = 9;
  header.DosDate = 0x5d96;
  header.DosTime = 0x21fd;
  header.Crc = 0xbb3d;
  header.OriginalSize = 9;
  return header;
}

TEST(HeaderTest, WritesTheBytesArcWrites) {
  EXPECT_EQ(EncodeHeader(CheckHeader()) + "123456789" + std::string(kArchiveEnd), kCheckArchive);
  // Ties the constant to the CRC code, so the header and the data it describes cannot drift apart.
  EXPECT_EQ(Crc16("123456789"), CheckHeader().Crc);
}

TEST(HeaderTest, ReadsTheBytesArcWrites) {
  ArchiveScan scan = ScanArchive(kCheckArchive);
  ASSERT_EQ(scan.Status, ScanStatus::kOk);
  ASSERT_EQ(scan.Members.size(), 1u);
  const MemberHeader& h = scan.Members[0].Header;
  EXPECT_EQ(h.Name, "check.txt");
  EXPECT_EQ(h.DosDate, 0x5d96);
  EXPECT_EQ(h.DosTime, 0x21fd);
  EXPECT_EQ(h.Crc, 0xbb3d);
  EXPECT_EQ(h.OriginalSize, 9u);
  EXPECT_EQ(MemberData(kCheckArchive, scan.Members[0]), "123456789");
  EXPECT_FALSE(scan.EndMissing);
  EXPECT_FALSE(scan.TrailingBytes);
}

TEST(HeaderTest, NameStopsAtNulAndAtTwelveBytes) {
  std::string archive = kCheckArchive;
  // The name field is 13 bytes long and starts at offset 2, after the 1A and the method. Both
  // replacements are 13 bytes too, so the later fields keep their places; the s suffix keeps the
  // NUL inside the literal.
  archive.replace(2, 13, "AB\0garbage!!!"s);
  EXPECT_EQ(ScanArchive(archive).Members.at(0).Header.Name, "AB");
  // Of these 13 letters the last is dropped, even though no NUL ends the name.
  archive.replace(2, 13, "ABCDEFGHIJKLM");  // no NUL at all
  EXPECT_EQ(ScanArchive(archive).Members.at(0).Header.Name, "ABCDEFGHIJKL");
}

TEST(HeaderTest, MethodOneHasTheShortHeaderAndItsSizeTwice) {
  MemberHeader old = CheckHeader();
  old.Method = kMethodOldStored;
  old.Name = "OLD.TXT";
  // An ordinary member follows the method 1 member, so the second is found only if the scan steps
  // by each member's own header length.
  std::string archive = EncodeHeader(old) + "123456789" + EncodeHeader(CheckHeader()) +
                        "123456789" + std::string(kArchiveEnd);
  EXPECT_EQ(EncodeHeader(old).size(), kOldHeaderSize);
  ArchiveScan scan = ScanArchive(archive);
  ASSERT_EQ(scan.Status, ScanStatus::kOk);
  ASSERT_EQ(scan.Members.size(), 2u);
  EXPECT_EQ(scan.Members[0].Header.OriginalSize, 9u);
  EXPECT_EQ(scan.Members[0].HeaderLength, kOldHeaderSize);
  EXPECT_EQ(MemberData(archive, scan.Members[0]), "123456789");
  EXPECT_EQ(scan.Members[1].Header.Name, "check.txt");
}

struct DamageCase {
  const char* What;
  std::string Archive;
  ScanStatus Status;
  // Members whose header could be read, including one whose data is cut short; a broken header
  // adds none but keeps those before it.
  size_t Members;
  // Bytes skipped before the first header. Three are accepted and counted; with four the input is
  // no archive and the count stays 0.
  size_t Leading;
  // Set when the input stops right after a complete member. A bad header or cut data is told by
  // the status alone.
  bool EndMissing;
  // Set when bytes follow the end mark, which leaves the status at kOk.
  bool Trailing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamageCase. Failure messages then show the case's name instead of its raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.What; }

class ScanDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ScanDamageTest, KeepsWhatCanBeRead) {
  const DamageCase& c = GetParam();
  ArchiveScan scan = ScanArchive(c.Archive);
  EXPECT_EQ(scan.Status, c.Status);
  EXPECT_EQ(scan.Members.size(), c.Members);
  EXPECT_EQ(scan.LeadingBytes, c.Leading);
  EXPECT_EQ(scan.EndMissing, c.EndMissing);
  EXPECT_EQ(scan.TrailingBytes, c.Trailing);
}

// Drops the two-byte end mark. It has to stay below kCheckArchive, because these strings are
// initialised in the order they are defined.
const std::string kCheckNoEnd = kCheckArchive.substr(0, kCheckArchive.size() - 2);

// The lambda at the end makes What part of the test name, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Archives, ScanDamageTest,
    ::testing::Values(
        DamageCase{"empty_archive", "\x1a\x00"s, ScanStatus::kOk, 0, 0, false, false},
        DamageCase{"three_byte_stub", "MZ!" + kCheckArchive, ScanStatus::kOk, 1, 3, false, false},
        DamageCase{"four_byte_stub", "MZ!!" + kCheckArchive, ScanStatus::kNotArchive, 0, 0, false,
                   false},
        DamageCase{"zip_file", "PK\x03\x04rest"s, ScanStatus::kNotArchive, 0, 0, false, false},
        DamageCase{"empty_file", "", ScanStatus::kNotArchive, 0, 0, false, false},
        DamageCase{"no_end_marker", kCheckNoEnd, ScanStatus::kOk, 1, 0, true, false},
        DamageCase{"junk_after_end", kCheckArchive + "PK\xAA\x55junk"s, ScanStatus::kOk, 1, 0,
                   false, true},
        DamageCase{"header_cut", kCheckNoEnd + "\x1a\x02short"s, ScanStatus::kBadHeader, 1, 0,
                   false, false},
        DamageCase{"garbage_instead_of_header", kCheckNoEnd + "XY"s, ScanStatus::kBadHeader, 1, 0,
                   false, false},
        DamageCase{"data_past_the_end", kCheckArchive.substr(0, 29 + 5), ScanStatus::kDataCut, 1, 0,
                   false, false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.What; });

TEST(ScanTest, DataPastTheEndIsMarkedAndNotRead) {
  // The 29 header bytes and 5 of the 9 data bytes: the member is listed from its whole header, but
  // its size reaches past the end.
  ArchiveScan scan = ScanArchive(kCheckArchive.substr(0, 29 + 5));
  ASSERT_EQ(scan.Members.size(), 1u);
  EXPECT_TRUE(scan.Members[0].DataCut);
}

TEST(ScanTest, RawMemberIsTheHeaderAndTheData) {
  ArchiveScan scan = ScanArchive(kCheckArchive);
  // 38 bytes from the 1A of the header to the last data byte, without the end mark.
  EXPECT_EQ(RawMember(kCheckArchive, scan.Members.at(0)), kCheckArchive.substr(0, 29 + 9));
}

}  // namespace
}  // namespace hpw::arc
