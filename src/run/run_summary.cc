/*
 * Turns the run's counters and start time into the closing statistics. ReportSummary writes the
 * full block through the report calls and ends it with a rule in the log, so it must run while the
 * log is still open. ShowQuietSummary puts a single line on the screen instead. Both get their
 * duration from ElapsedNow, which works in 16-bit seconds, and FormatDuration, which splits it
 * into minutes and seconds.
 */
#include "run/run_summary.h"

#include "context/report.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "run/init_run.h"
#include "text/integer_text.h"
#include "text/words.h"

namespace hpw {

namespace {

constexpr uint16_t kDaySecondsMod65536 = 20864;  // 24 * 3600 modulo 65536

BoundedString<4> Number(int16_t value) { return FormatInteger(value, 0); }

void WriteCount(RunContext& run, ReportColor color, int16_t count, const char* label) {
  ReportWrite(run, color, Number(count) + label);
}

int16_t ElapsedNow(const RunContext& run) {
  DosClockTime time = GetTime();
  DosDate date = GetDate();
  return ElapsedSeconds(run.StartSeconds, run.StartDayOfWeek,
                        StartSecondsOf(time.Hour, time.Minute, time.Second),
                        static_cast<uint16_t>(date.DayOfWeek));
}

}  // namespace

int16_t ElapsedSeconds(uint16_t start_seconds, uint16_t start_day, uint16_t now_seconds,
                       uint16_t now_day) {
  // Unsigned subtraction wraps, so a clock that passes 65536 between the readings still gives the
  // right difference: from 65530 to 4 is 10.
  uint16_t elapsed = static_cast<uint16_t>(now_seconds - start_seconds);
  // Past midnight the difference lacks a day, added here modulo 65536. From 23:59:50 (86390, held
  // as 20854) to 00:00:10 (10), the subtraction gives 44692; adding 20864 makes 65556, which wraps
  // to 20 seconds. One day is added however many have passed.
  if (now_day != start_day) elapsed = static_cast<uint16_t>(elapsed + kDaySecondsMod65536);
  return static_cast<int16_t>(elapsed);
}

// 125 seconds become "2" and "05"; the minutes are not split into hours, so 7200 seconds give
// "120" and "00".
DurationText FormatDuration(int16_t elapsed_seconds) {
  int16_t seconds = static_cast<int16_t>(elapsed_seconds % 60);
  DurationText text;
  text.Minutes = Number(static_cast<int16_t>(elapsed_seconds / 60));
  text.Seconds = Number(seconds);
  if (seconds < 10) text.Seconds = "0" + text.Seconds;
  return text;
}

// Messages counted as left or encrypted are not part of the sum.
int RoutedMessages(const RunCounters& c) {
  return c.StartedCount + c.AddedCount + c.UpdatedCount + c.UpdatedChangedCount +
         c.UpdatedGapsCount;
}

std::string QuietSummaryLine(const RunContext& run, int16_t elapsed_seconds) {
  const BundleTally& bundles = run.Bundles;
  const DurationText duration = FormatDuration(elapsed_seconds);
  // The bundles left alone have no counter of their own and come from subtraction: 8 met, 5
  // unchanged and 2 handled leave 1.
  return std::to_string(bundles.Handled) + " bundles handled, " +
         std::to_string(RoutedMessages(run.Counters)) + " messages routed, " +
         std::to_string(bundles.Met - bundles.Unchanged - bundles.Handled) +
         " bundles left alone, duration " + duration.Minutes.Str() + ":" + duration.Seconds.Str();
}

void ShowQuietSummary(const RunContext& run) {
  // Reads the clock anew, so this duration can be slightly longer than the one ReportSummary wrote
  // just before.
  ScreenLine(ReportColor::kYellow, QuietSummaryLine(run, ElapsedNow(run)));
}

void ReportSummary(RunContext& run) {
  const RunCounters& c = run.Counters;
  ReportNewline(run);

  WriteCount(run, ReportColor::kMagenta, c.PkunzipCount, " PKUNZIPs,  ");
  WriteCount(run, ReportColor::kRed, c.PkzipCount, " PKZIPs,  ");
  WriteCount(run, ReportColor::kGreen, c.PkxarcCount, " PKXARCs,  ");
  WriteCount(run, ReportColor::kCyan, c.PkarcCount, " PKARCs,  ");
  // Read once for both writes below, so the minutes and the seconds belong to the same moment.
  DurationText duration = FormatDuration(ElapsedNow(run));
  ReportWrite(run, ReportColor::kYellow, "Duration " + duration.Minutes);
  ReportWrite(run, ReportColor::kYellow, ":" + duration.Seconds);
  ReportNewline(run);

  WriteCount(run, ReportColor::kLightBlue, c.MessageCount, " Messages,  ");
  WriteCount(run, ReportColor::kLightCyan, c.StartedCount, " Started Route,  ");
  WriteCount(run, ReportColor::kBrown, c.LeftCount, " Left Route,  ");
  WriteCount(run, ReportColor::kLightRed, c.AddedCount, " Added Route,  ");
  WriteCount(run, ReportColor::kLightGreen, c.EncryptedCount, " Encrypted");
  ReportNewline(run);

  WriteCount(run, ReportColor::kLightMagenta, c.UpdatedCount, " Updated Route,  ");
  WriteCount(run, ReportColor::kRed, c.UpdatedChangedCount, " Updated (changed),  ");
  WriteCount(run, ReportColor::kGreen, c.UpdatedGapsCount, " Updated (gaps)");
  ReportNewline(run);

  WriteCount(run, ReportColor::kCyan, c.TimeFormattedCount, " Time formatted,  ");
  WriteCount(run, ReportColor::kMagenta, c.PkzipScrambledCount, " PKZIP scrambled,  ");
  WriteCount(run, ReportColor::kLightBlue, c.PkarcScrambledCount, " PKARC scrambled");
  ReportNewline(run);

  ReportNewline(run);
  // Written straight to the log file and not through the report calls, so the line of 79 dashes
  // closes the run's entry there without appearing on the screen.
  Check(WriteText(run.LogFile, Replicate("-", 79).View()));
  Check(WriteLineEnd(run.LogFile));
}

}  // namespace hpw
