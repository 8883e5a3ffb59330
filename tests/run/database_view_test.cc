#include "run/database_view.h"

#include <gtest/gtest.h>

#include "db/bundle_record.h"

namespace hpw {
namespace {

int32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<int32_t>((date << 16) | time);
}

TEST(DatabaseViewTest, PackedTimesReadAsDateAndTime) {
  struct Case {
    int32_t Packed;
    const char* Text;
  };
  const Case cases[] = {
      {Packed(2026, 12, 26, 4, 47, 50), "2026-12-26 04:47:50"},
      {Packed(1980, 1, 1, 0, 0, 0), "1980-01-01 00:00:00"},
      {Packed(2107, 12, 31, 23, 59, 58), "2107-12-31 23:59:58"},
      {Packed(2019, 10, 6, 18, 31, 51), "2019-10-06 18:31:50"},  // two-second steps
      {0, "1980-00-00 00:00:00"},                                // a word that read as no number
  };
  for (const Case& c : cases) EXPECT_EQ(PackedTimeText(c.Packed), c.Text) << c.Packed;
}

// The list holds the newest entry in front; the view is in the file's order,
// each bundle with the nested bundles known inside it.
TEST(DatabaseViewTest, BundlesInFileOrderWithTheirMembers) {
  MemberRecord inner_b{nullptr, nullptr, "B0MID002.101"};
  MemberRecord inner_a{&inner_b, nullptr, "B0MID001.101"};
  BundleRecord second{nullptr, nullptr, "G0BBB400.101", 52, Packed(2026, 1, 2, 3, 4, 6)};
  BundleRecord first{&second, &inner_a, "B0AAA300.101", 1234, Packed(2026, 12, 26, 4, 47, 50)};
  RunContext run;
  run.BundleList = &first;
  EXPECT_EQ(DatabaseText(run),
            "G0BBB400.101 52 bytes  2026-01-02 03:04:06\n"
            "B0AAA300.101 1234 bytes  2026-12-26 04:47:50\n"
            "    inside: B0MID002.101\n"
            "    inside: B0MID001.101\n"
            "2 bundles\n");
  run.BundleList = nullptr;
  EXPECT_EQ(DatabaseText(run), "0 bundles\n");
}

}  // namespace
}  // namespace hpw
