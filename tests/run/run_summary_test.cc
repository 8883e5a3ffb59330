/*
 * Checks how the end of a run is reported: the elapsed time between two wrapped clock readings,
 * text written in pieces to screen and log, the full summary and the one-line quiet summary. The
 * report tests keep the log and the captured screen on a temporary drive and compare each with its
 * own expected text, because line ends and the dash rule differ between them.
 */
#include "run/run_summary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "context/report.h"
#include "platform/console.h"
#include "run/init_run.h"
#include "support/screen_capture.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

struct DurationCase {
  int start_h, start_m, start_s, start_day;
  int end_h, end_m, end_s, end_day;
  const char* shown;
};

TEST(RunSummaryTest, DurationAcrossWrapAndMidnight) {
  // 17:00:00 is 61200 and 19:00:00 wraps to 68400 - 65536 = 2864; the difference, -58336, is 7200
  // modulo 65536, shown as 120:00 since there is no hours field. Over midnight a day is added: 1 -
  // 20863 + 86400 = 65538, which wraps to 2. A clock set back by 5 seconds gives -5, shown as
  // 0:0-5.
  const DurationCase cases[] = {
      {14, 3, 7, 2, 14, 5, 14, 2, "2:07"},  {23, 50, 0, 2, 0, 10, 0, 3, "20:00"},
      {17, 0, 0, 2, 19, 0, 0, 2, "120:00"}, {10, 0, 0, 2, 10, 0, 5, 2, "0:05"},
      {10, 0, 0, 2, 10, 1, 0, 2, "1:00"},   {18, 12, 10, 2, 18, 12, 20, 2, "0:10"},
      {23, 59, 59, 6, 0, 0, 1, 0, "0:02"},  {10, 0, 5, 2, 10, 0, 0, 2, "0:0-5"},
  };
  for (const auto& c : cases) {
    int16_t elapsed = ElapsedSeconds(StartSecondsOf(c.start_h, c.start_m, c.start_s), c.start_day,
                                     StartSecondsOf(c.end_h, c.end_m, c.end_s), c.end_day);
    DurationText text = FormatDuration(elapsed);
    EXPECT_EQ(text.Minutes.Str() + ":" + text.Seconds.Str(), c.shown) << c.shown;
  }
}

class ReportTest : public testing::TempDriveTest {
 protected:
  // The temporary drive comes first, because the capture file and the log are both made on it.
  void SetUp() override {
    testing::TempDriveTest::SetUp();
    screen_ = testing::StartScreenCapture(Host("SCREEN"));
    AssignText(run_.LogFile, "HOPWARD.LOG");
    ASSERT_EQ(RewriteText(run_.LogFile), 0);
  }
  // Stops the capture a second time when the test has already called Screen(), so
  // StopScreenCapture has to accept that.
  void TearDown() override {
    testing::StopScreenCapture(screen_);
    testing::TempDriveTest::TearDown();
  }
  std::string Screen() { return testing::StopScreenCapture(screen_); }
  // Closes the log before reading it back, so a test calls this once, after its last report.
  std::string Log() {
    EXPECT_EQ(CloseText(run_.LogFile), 0);
    return ReadFile("HOPWARD.LOG");
  }

  RunContext run_;
  testing::ScreenCapture screen_;
};

TEST_F(ReportTest, PiecesMakeOneLineOnBothChannels) {
  ReportWrite(run_, ReportColor::kLightCyan, "Tolvane's");
  ReportWrite(run_, ReportColor::kCyan, "");
  ReportWrite(run_, ReportColor::kRed, " piece");
  ReportNewline(run_);
  ReportNewline(run_);
  EXPECT_EQ(Log(), "Tolvane's piece\r\n\r\n");
  EXPECT_EQ(Screen(), "Tolvane's piece\n\n");
}

TEST_F(ReportTest, SummaryLayoutAndDashRuleInLogOnly) {
  run_.Counters.PkunzipCount = 3;
  // Shown as 1234, cut to its first four digits.
  run_.Counters.MessageCount = 12345;
  run_.Counters.UpdatedGapsCount = -2;
  run_.Counters.PkarcScrambledCount = 1;
  // Starting the run at the present moment keeps the duration within the 0:00 to 0:09 that the
  // pattern allows.
  DosClockTime now = GetTime();
  run_.StartSeconds = StartSecondsOf(now.Hour, now.Minute, now.Second);
  run_.StartDayOfWeek = static_cast<uint16_t>(GetDate().DayOfWeek);
  ReportSummary(run_);
  std::string log = Log();
  std::regex expected(
      "\r\n3 PKUNZIPs,  0 PKZIPs,  0 PKXARCs,  0 PKARCs,  Duration 0:0[0-9]\r\n"
      "1234 Messages,  0 Started Route,  0 Left Route,  0 Added Route,  0 Encrypted\r\n"
      "0 Updated Route,  0 Updated \\(changed\\),  -2 Updated \\(gaps\\)\r\n"
      "0 Time formatted,  0 PKZIP scrambled,  1 PKARC scrambled\r\n"
      "\r\n-{79}\r\n");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
  std::string screen = Screen();
  EXPECT_EQ(screen.find('-'), screen.find("-2 Updated"));
  // The screen ends with the blank line that comes before the rule in the log; a rule on the
  // screen would leave a dash before the last line end.
  EXPECT_EQ(screen.substr(screen.size() - 2), "\n\n");
}

// A quiet run's one line: the bundles it handled, the messages whose Route
// line it started, added or updated (not those it left), the bundles left
// alone (met, neither unchanged nor handled) and the duration.
TEST(QuietSummaryTest, CountsWhatTheRunDid) {
  RunContext run;
  // 7 met, less 3 unchanged and 2 handled, leaves 2 left alone.
  run.Bundles = BundleTally{7, 3, 2};
  // Routed is 4 + 1 + 2 + 1 + 1 = 9, and the 5 left make up the 14 messages.
  run.Counters.StartedCount = 4;
  run.Counters.AddedCount = 1;
  run.Counters.UpdatedCount = 2;
  run.Counters.UpdatedChangedCount = 1;
  run.Counters.UpdatedGapsCount = 1;
  run.Counters.LeftCount = 5;
  run.Counters.MessageCount = 14;
  EXPECT_EQ(QuietSummaryLine(run, 65),
            "2 bundles handled, 9 messages routed, 2 bundles left alone, duration 1:05");
  EXPECT_EQ(QuietSummaryLine(RunContext(), 0),
            "0 bundles handled, 0 messages routed, 0 bundles left alone, duration 0:00");
}

}  // namespace
}  // namespace hpw
