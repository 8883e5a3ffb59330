#include "platform/dos_time.h"

#include <cstdlib>
#include <string>

namespace hpw {

uint32_t PackDosDateTime(time_t host_time) {
  struct tm local;
  if (localtime_r(&host_time, &local) == nullptr) return (1u << 5 | 1u) << 16;
  int year = local.tm_year + 1900;
  // DOS dates run from 1980 to 2107; times outside are pinned to the ends.
  if (year < 1980) return (1u << 5 | 1u) << 16;
  if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  uint32_t date =
      static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

namespace {

// The local time a packed value stands for, as mktime takes it: fields
// out of range are carried into the next ones, as DOS programs wrote them.
struct tm LocalFields(uint32_t packed) {
  const uint32_t date = packed >> 16;
  const uint32_t time = packed & 0xFFFF;
  struct tm local = {};
  local.tm_year = static_cast<int>((date >> 9) + 80);
  local.tm_mon = static_cast<int>(((date >> 5) & 15)) - 1;
  local.tm_mday = static_cast<int>(date & 31);
  local.tm_hour = static_cast<int>(time >> 11);
  local.tm_min = static_cast<int>((time >> 5) & 63);
  local.tm_sec = static_cast<int>((time & 31) * 2);
  local.tm_isdst = -1;
  if (local.tm_mon < 0) local.tm_mon = 0;
  if (local.tm_mday == 0) local.tm_mday = 1;
  return local;
}

// True when seen is minute:second in the hour of local.
bool AtClockOfHour(const struct tm& seen, const struct tm& local, int minute, int second) {
  return seen.tm_year == local.tm_year && seen.tm_mon == local.tm_mon &&
         seen.tm_mday == local.tm_mday && seen.tm_hour == local.tm_hour && seen.tm_min == minute &&
         seen.tm_sec == second;
}

// mktime asks the host for the time zone's file at every call (to see
// whether it changed), one look per extracted member. Within an hour of
// local time that the zone's offset does not change in, the local times
// are the seconds from the hour's start one to one, so the start is
// converted once and the minutes and seconds added. The hour is taken
// only when the host's own conversion back (which asks for no file) shows
// it begins at its start and ends 3599 seconds later at the same offset;
// any other hour, and fields out of range, go to mktime every time.
struct LocalHour {
  bool Known = false;
  uint32_t Key = 0;  // the packed date and hour
  std::string Zone;  // TZ as it was
  time_t Start = 0;
};

LocalHour g_last_hour;

// TZ as it is, told apart from unset.
std::string ZoneNow() {
  const char* zone = std::getenv("TZ");
  return zone == nullptr ? std::string() : "=" + std::string(zone);
}

bool StartOfHour(const struct tm& local, time_t* start) {
  struct tm first = local;
  first.tm_min = 0;
  first.tm_sec = 0;
  const time_t at = mktime(&first);
  if (at == static_cast<time_t>(-1)) return false;
  struct tm begins, ends;
  const time_t last = at + 3599;
  if (localtime_r(&at, &begins) == nullptr || localtime_r(&last, &ends) == nullptr) return false;
  if (!AtClockOfHour(begins, local, 0, 0) || !AtClockOfHour(ends, local, 59, 59) ||
      begins.tm_gmtoff != ends.tm_gmtoff) {
    return false;
  }
  *start = at;
  return true;
}

}  // namespace

time_t UnpackDosDateTime(uint32_t packed) {
  struct tm local = LocalFields(packed);
  const bool in_range = local.tm_hour < 24 && local.tm_min < 60 && local.tm_sec < 60;
  if (!in_range) return mktime(&local);
  const uint32_t key = packed >> 11;
  const std::string zone = ZoneNow();
  if (!g_last_hour.Known || g_last_hour.Key != key || g_last_hour.Zone != zone) {
    g_last_hour = LocalHour();
    time_t start = 0;
    if (!StartOfHour(local, &start)) return mktime(&local);
    g_last_hour = LocalHour{true, key, zone, start};
  }
  return g_last_hour.Start + static_cast<time_t>(local.tm_min) * 60 + local.tm_sec;
}

}  // namespace hpw
