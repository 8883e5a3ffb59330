/*
 * Pins the start time in seconds modulo 65536 and the layout of the hour and run stamps, with
 * fixed dates and times as input.
 */
#include "run/init_run.h"

#include <gtest/gtest.h>

namespace hpw {
namespace {

TEST(InitRunTest, StartSecondsWrapAt16Bits) {
  // 23:59:59 is second 86399 of the day, and 86399 - 65536 = 20863.
  EXPECT_EQ(StartSecondsOf(23, 59, 59), 20863);
  EXPECT_EQ(StartSecondsOf(18, 12, 15), 65535);
  EXPECT_EQ(StartSecondsOf(18, 12, 16), 0);
  EXPECT_EQ(StartSecondsOf(14, 3, 7), 50587);
  EXPECT_EQ(StartSecondsOf(0, 0, 0), 0);
}

// The weekday counts from 0 for Sunday, and the hour gets no leading zero.
TEST(InitRunTest, HourStamp) {
  EXPECT_EQ(BuildHourStamp(0, 9).Str(), "su9");
  EXPECT_EQ(BuildHourStamp(1, 0).Str(), "m0");
  EXPECT_EQ(BuildHourStamp(4, 14).Str(), "th14");
  EXPECT_EQ(BuildHourStamp(6, 23).Str(), "sa23");
  EXPECT_EQ(BuildHourStamp(2, 14).Str(), "tu14");
}

TEST(InitRunTest, RunStampHasZeroFilledFields) {
  EXPECT_EQ(BuildRunStamp({2026, 1, 5, 1}, {9, 3, 7, 0}).Str(), "2026/01/05 09:03:07");
  EXPECT_EQ(BuildRunStamp({1999, 12, 31, 5}, {23, 59, 0, 0}).Str(), "1999/12/31 23:59:00");
}

}  // namespace
}  // namespace hpw
