#include "platform/heap_budget.h"

#include "platform/dos_error.h"

namespace hpw {

namespace {
int g_in_use = 0;
}

void HeapTake(int bytes, CodePlace where) {
  if (g_in_use + bytes > kHeapBudgetBytes) RuntimeError(kDosHeapExhausted, where);
  g_in_use += bytes;
}

void HeapRelease(int bytes) {
  g_in_use -= bytes;
  if (g_in_use < 0) g_in_use = 0;
}

int HeapInUse() { return g_in_use; }

void HeapReset() { g_in_use = 0; }

}  // namespace hpw
