// The fifteen event counters of a run, in their declaration order.
#pragma once

#include <cstdint>

namespace hpw {

struct RunCounters {
  int16_t PkzipCount = 0;
  int16_t PkunzipCount = 0;
  int16_t PkarcCount = 0;
  int16_t PkxarcCount = 0;
  int16_t MessageCount = 0;
  int16_t LeftCount = 0;
  int16_t StartedCount = 0;
  int16_t AddedCount = 0;
  int16_t UpdatedCount = 0;
  int16_t UpdatedChangedCount = 0;
  int16_t UpdatedGapsCount = 0;
  int16_t TimeFormattedCount = 0;
  int16_t EncryptedCount = 0;
  int16_t PkzipScrambledCount = 0;
  int16_t PkarcScrambledCount = 0;
  // Not one of the report's counters: the bundles left alone for a reason a
  // sysop must act on, which makes the run's exit status 1.
  int BundlesNeedingCare = 0;
};

// Counters are 16-bit and wrap as such.
inline void Bump(int16_t& counter) { counter = static_cast<int16_t>(counter + 1); }

}  // namespace hpw
