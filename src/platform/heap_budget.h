// Database entries and the walk's name lists are counted against one memory
// budget, at a fixed size per record. Running out of it ends the run with
// error 203, so that a database grown without bound or a folder that keeps
// filling stops cleanly instead of taking the host's memory.
#pragma once

#include "platform/code_place.h"

namespace hpw {

// 16 MiB: a quarter of a million database entries, far beyond any outbound
// folder, and little beside what the host gives any program. (The DOS
// program's heap of 32 KB stopped ordinary folders of 600 bundles.)
inline constexpr int kHeapBudgetBytes = 16 * 1024 * 1024;

// A record is counted at what the host's allocator takes for it on a 64-bit
// host: the record, the allocator's 8-byte header, rounded up to 16-byte
// chunks. A database entry (two links, a 12-character name, size, time, two
// flags) 48 + 8 bytes, 64; a walk name entry (a link, a 12-character name,
// the size the search reported) 32 + 8 bytes, 48.
inline constexpr int kBundleRecordHeapBytes = 64;
inline constexpr int kDirEntryHeapBytes = 48;
inline constexpr int kAllocatorHeaderBytes = 8;

// Takes bytes from the budget; an exhausted budget is run-time error 203.
void HeapTake(int bytes, CodePlace where = CodePlace::current());
void HeapRelease(int bytes);
int HeapInUse();
int HeapBudget();
void HeapReset();  // for tests

#ifdef HPW_TEST_HOOKS
// For tests only, and built only into test builds: a smaller budget, so
// that running out can be tried with a few records; 0 or less gives
// kHeapBudgetBytes back. hopward takes it from the variable
// HPW_TEST_HEAP_BUDGET (bytes) through ApplyTestHeapBudget.
void SetTestHeapBudget(int bytes);
void ApplyTestHeapBudget();
#endif

}  // namespace hpw
