// The program's heap is 32,768 bytes in all. Database entries and the walk's
// name lists are counted against it at a fixed size per record.
#pragma once

#include "platform/code_place.h"

namespace hpw {

inline constexpr int kHeapBudgetBytes = 32768;

// A record is counted at its size on the 16-bit heap, rounded up to the
// heap's 8-byte granules: a database entry (two links, a 12-character name,
// size, time, two flags) 32 bytes, a walk name entry (a link and a name) 24.
inline constexpr int kBundleRecordHeapBytes = 32;
inline constexpr int kDirEntryHeapBytes = 24;

// Takes bytes from the budget; an exhausted budget is run-time error 203.
void HeapTake(int bytes, CodePlace where = CodePlace::current());
void HeapRelease(int bytes);
int HeapInUse();
void HeapReset();   // for tests

}  // namespace hpw
