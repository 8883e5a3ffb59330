#include "run/init_run.h"

#include <gtest/gtest.h>

namespace hpw {
namespace {

TEST(InitRunTest, StartSecondsWrapAt16Bits) {
  EXPECT_EQ(StartSecondsOf(23, 59, 59), 20863);
  EXPECT_EQ(StartSecondsOf(18, 12, 15), 65535);
  EXPECT_EQ(StartSecondsOf(18, 12, 16), 0);
  EXPECT_EQ(StartSecondsOf(14, 3, 7), 50587);
  EXPECT_EQ(StartSecondsOf(0, 0, 0), 0);
}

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

TEST(InitRunTest, HomeDirEndsInBackslash) {
  EXPECT_EQ(BuildHomeDir("").Str(), "\\");
  EXPECT_EQ(BuildHomeDir("C:\\GT").Str(), "C:\\GT\\");
  EXPECT_EQ(BuildHomeDir("C:\\GT\\").Str(), "C:\\GT\\");
  std::string long_path(85, 'a');
  EXPECT_EQ(BuildHomeDir(long_path).Str(), std::string(80, 'a'));  // no room left for the backslash
  EXPECT_EQ(BuildHomeDir(std::string(79, 'a')).Str(), std::string(79, 'a') + "\\");
}

TEST(InitRunTest, DataPaths) {
  BoundedString<80> home = "C:\\GT\\";
  EXPECT_EQ(BuildDataPath("", home, "HOPWARD.DAT").Str(), "C:\\GT\\HOPWARD.DAT");
  EXPECT_EQ(BuildDataPath("D:\\DATA", home, "HOPWARD.DAT").Str(), "D:\\DATA\\HOPWARD.DAT");
  EXPECT_EQ(BuildDataPath("D:\\DATA\\", home, "HOPWARD.LOG").Str(), "D:\\DATA\\HOPWARD.LOG");
  EXPECT_EQ(BuildDataPath("", "\\", "HOPWARD.LOG").Str(), "\\HOPWARD.LOG");
  EXPECT_EQ(BuildDataPath(std::string(78, 'p'), home, "HOPWARD.DAT").Str(),
            std::string(78, 'p') + "\\H");
}

}  // namespace
}  // namespace hpw
