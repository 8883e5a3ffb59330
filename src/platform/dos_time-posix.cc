#include "platform/dos_time.h"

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

time_t UnpackDosDateTime(uint32_t packed) {
  uint32_t date = packed >> 16;
  uint32_t time = packed & 0xFFFF;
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
  return mktime(&local);
}

}  // namespace hpw
