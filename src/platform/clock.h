// The system clock in local time.
#pragma once

namespace hpw {

struct DosDate {
  int Year = 1980, Month = 1, Day = 1;
  int DayOfWeek = 0;  // 0 = Sunday
};

struct DosClockTime {
  int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

DosDate GetDate();
DosClockTime GetTime();

}  // namespace hpw
