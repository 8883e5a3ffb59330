// DOS packed date and time: date in the upper 16 bits
// ((year-1980)<<9 | month<<5 | day), time in the lower 16
// (hour<<11 | minute<<5 | second/2), in local time.
#pragma once

#include <cstdint>
#include <ctime>

namespace hpw {

uint32_t PackDosDateTime(time_t host_time);
time_t UnpackDosDateTime(uint32_t packed);

}  // namespace hpw
