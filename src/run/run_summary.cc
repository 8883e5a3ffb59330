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

void WriteCount(RunContext& run, ConsoleColor color, int16_t count, const char* label) {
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
  uint16_t elapsed = static_cast<uint16_t>(now_seconds - start_seconds);
  if (now_day != start_day) elapsed = static_cast<uint16_t>(elapsed + kDaySecondsMod65536);
  return static_cast<int16_t>(elapsed);
}

DurationText FormatDuration(int16_t elapsed_seconds) {
  int16_t seconds = static_cast<int16_t>(elapsed_seconds % 60);
  DurationText text;
  text.Minutes = Number(static_cast<int16_t>(elapsed_seconds / 60));
  text.Seconds = Number(seconds);
  if (seconds < 10) text.Seconds = "0" + text.Seconds;
  return text;
}

void ReportSummary(RunContext& run) {
  const RunCounters& c = run.Counters;
  ReportNewline(run);

  WriteCount(run, 5, c.PkunzipCount, " PKUNZIPs,  ");
  WriteCount(run, 4, c.PkzipCount, " PKZIPs,  ");
  WriteCount(run, 2, c.PkxarcCount, " PKXARCs,  ");
  WriteCount(run, 3, c.PkarcCount, " PKARCs,  ");
  DurationText duration = FormatDuration(ElapsedNow(run));
  ReportWrite(run, 14, "Duration " + duration.Minutes);
  ReportWrite(run, 14, ":" + duration.Seconds);
  ReportNewline(run);

  WriteCount(run, 9, c.MessageCount, " Messages,  ");
  WriteCount(run, 11, c.StartedCount, " Started Route,  ");
  WriteCount(run, 6, c.LeftCount, " Left Route,  ");
  WriteCount(run, 12, c.AddedCount, " Added Route,  ");
  WriteCount(run, 10, c.EncryptedCount, " Encrypted");
  ReportNewline(run);

  WriteCount(run, 13, c.UpdatedCount, " Updated Route,  ");
  WriteCount(run, 4, c.UpdatedChangedCount, " Updated (changed),  ");
  WriteCount(run, 2, c.UpdatedGapsCount, " Updated (gaps)");
  ReportNewline(run);

  WriteCount(run, 3, c.TimeFormattedCount, " Time formatted,  ");
  WriteCount(run, 5, c.PkzipScrambledCount, " PKZIP scrambled,  ");
  WriteCount(run, 9, c.PkarcScrambledCount, " PKARC scrambled");
  ReportNewline(run);

  ReportNewline(run);
  Check(WriteText(run.LogFile, Replicate("-", 79).View()));
  Check(WriteLineEnd(run.LogFile));
}

}  // namespace hpw
