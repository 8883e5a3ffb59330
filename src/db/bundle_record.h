// One entry of the bundle database. A nested bundle (a member) uses the same
// record, with only Next, Name and SeenThisRun.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"

namespace hpw {

struct BundleRecord {
  BundleRecord* Next = nullptr;
  BundleRecord* Members = nullptr;
  BoundedString<12> Name;
  int32_t Size = 0;
  int32_t Time = 0;
  bool SeenThisRun = false;
  bool Unchanged = false;
};

using MemberRecord = BundleRecord;

}  // namespace hpw
