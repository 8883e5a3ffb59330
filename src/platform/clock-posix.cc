/*
 * Reads the host clock afresh on each call and splits it into local-time fields, so a date and a
 * time fetched around midnight can belong to different days.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace hpw {

namespace {

struct tm LocalNow(long* microseconds) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  if (microseconds != nullptr) *microseconds = now.tv_usec;
  time_t seconds = now.tv_sec;
  struct tm local = {};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

DosDate GetDate() {
  struct tm local = LocalNow(nullptr);
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

DosClockTime GetTime() {
  long microseconds = 0;
  struct tm local = LocalNow(&microseconds);
  // Division rounds down: 999999 microseconds give 99 hundredths, never 100.
  return DosClockTime{local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(microseconds / 10000)};
}

}  // namespace hpw
