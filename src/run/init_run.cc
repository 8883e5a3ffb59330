#include "run/init_run.h"

#include "context/report.h"
#include "db/bundle_db.h"
#include "platform/dos_error.h"
#include "run/own_address.h"
#include "run/setup_checks.h"
#include "run/start_paths.h"
#include "text/integer_text.h"
#include "text/words.h"

namespace hpw {

namespace {

constexpr int kProgramNumber = 204;

// A two-digit field: right-aligned in width 2, a leading blank made "0".
String TwoDigits(int value) {
  String text = FormatInteger(value, 2);
  if (text.Length() >= 1 && text.Bytes[0] == ' ') text.Bytes[0] = '0';
  return text;
}

// The log is appended to, or made where there is none yet; the open for
// appending tells which.
void OpenLog(RunContext& run, const BoundedString<80>& log_path) {
  AssignText(run.LogFile, log_path.View());
  const int appended = AppendText(run.LogFile);
  Check(appended == kDosFileNotFound ? RewriteText(run.LogFile) : appended);
}

void WriteBanner(RunContext& run) {
  const ReportPiece line_end{ReportColor::kCyan, String(), true};
  ReportBlockLogFirst(run, {line_end,
                            {ReportColor::kLightCyan, "Tolvane's Hopwarden"},
                            {ReportColor::kCyan, " #" + FormatInteger(kProgramNumber, 0)},
                            {ReportColor::kRed, " - "},
                            {ReportColor::kYellow, "run at " + run.RunStamp},
                            line_end,
                            line_end});
}

}  // namespace

uint16_t StartSecondsOf(int hour, int minute, int second) {
  uint16_t minutes = static_cast<uint16_t>(hour * 60 + minute);
  return static_cast<uint16_t>(static_cast<uint16_t>(minutes * 60) + second);
}

BoundedString<4> BuildHourStamp(int day_of_week, int hour) {
  String days = "su m tu w th f sa";
  return ExtractWords(days, static_cast<int16_t>(day_of_week + 1), 1) + FormatInteger(hour, 0);
}

BoundedString<80> BuildRunStamp(const DosDate& date, const DosClockTime& time) {
  return FormatInteger(date.Year, 0) + "/" + TwoDigits(date.Month) + "/" + TwoDigits(date.Day) +
         " " + TwoDigits(time.Hour) + ":" + TwoDigits(time.Minute) + ":" + TwoDigits(time.Second);
}

void PrepareRun(RunContext& run, const StartPaths& paths, const HostUser& user,
                bool try_data_files) {
  DosDate date = GetDate();
  run.StartDayOfWeek = static_cast<uint16_t>(date.DayOfWeek);
  DosClockTime time = GetTime();
  run.StartSeconds = StartSecondsOf(time.Hour, time.Minute, time.Second);
  run.HourStamp = BuildHourStamp(date.DayOfWeek, time.Hour);
  run.RunStamp = BuildRunStamp(date, time);

  run.ComSpec = CheckedComSpec();
  // The database and log paths fit (RefuseUnusableStart); the home folder
  // may not when both are set elsewhere, and is cut as it always was.
  run.HomeDir = paths.HomeDir;
  CheckHomeDir(paths.Gtpath, run.HomeDir);
  // Everything is checked before the database and the log are touched, so
  // that a run that cannot work stops leaving every file as it was; the
  // data files last, as their check makes and removes a file of our own.
  ReadOwnAddress(run);
  CheckOutboundFolder(user);
  if (try_data_files) {
    CheckDataFile(user, paths.Database, "database");
    CheckDataFile(user, paths.Log, "log");
  }

  const BoundedString<80> dat_path = paths.Database.Path;
  AssignText(run.DatFile, dat_path.View());
  run.BundleList = nullptr;
  LoadDatabaseIfThere(run);
}

void OpenRunLog(RunContext& run, const std::string& log_path) {
  OpenLog(run, log_path);
  WriteBanner(run);
  run.Indent = 0;
  run.Counters = RunCounters();
}

void InitRun(RunContext& run, const StartPaths& paths, const HostUser& user) {
  PrepareRun(run, paths, user, true);
  OpenRunLog(run, paths.Log.Path);
}

}  // namespace hpw
