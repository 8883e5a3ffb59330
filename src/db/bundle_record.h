// One entry of the bundle database. A nested bundle (a member) uses the same
// record, with Next, Name, SeenThisRun, NewThisRun and its key.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"

namespace hpw {

// A nested bundle's size and checksum as the directory of the bundle around
// it holds them.
struct MemberKey {
  uint32_t Size = 0;
  uint32_t Crc = 0;
};

struct BundleRecord {
  BundleRecord* Next = nullptr;
  BundleRecord* Members = nullptr;
  BoundedString<12> Name;
  int32_t Size = 0;
  int32_t Time = 0;
  bool SeenThisRun = false;
  bool Unchanged = false;
  // A top-level bundle given up this run: saved only for the members it
  // had before this run, under a time that matches no bundle, so that the
  // next run handles the bundle afresh and knows its nested bundles still.
  bool GivenUp = false;
  bool NewThisRun = false;  // a member added this run
  // A member's key; a member line written before keys were kept has none
  // and is matched by its name alone.
  bool HasKey = false;
  MemberKey Key{};
};

using MemberRecord = BundleRecord;

}  // namespace hpw
