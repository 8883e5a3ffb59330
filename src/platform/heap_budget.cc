/*
 * Keeps one running count of bytes in use; HeapTake checks it against the budget before adding,
 * and HeapRelease never lets it fall below zero.
 */
#include "platform/heap_budget.h"

#include <cstdlib>
#include <string>

#include "platform/dos_error.h"
#include "platform/environment.h"

namespace hpw {

namespace {
int g_in_use = 0;
int g_budget = kHeapBudgetBytes;
}  // namespace

void HeapTake(int bytes, CodePlace where) {
  // Subtracting from the budget, not adding to the count, avoids int overflow.
  if (g_in_use > g_budget - bytes) RuntimeError(kDosHeapExhausted, where);
  g_in_use += bytes;
}

void HeapRelease(int bytes) {
  g_in_use -= bytes;
  if (g_in_use < 0) g_in_use = 0;
}

int HeapInUse() { return g_in_use; }

int HeapBudget() { return g_budget; }

void HeapReset() { g_in_use = 0; }

#ifdef HPW_TEST_HOOKS
void SetTestHeapBudget(int bytes) {
  g_budget = bytes > 0 && bytes < kHeapBudgetBytes ? bytes : kHeapBudgetBytes;
}

void ApplyTestHeapBudget() {
  const std::string value = GetEnvironment("HPW_TEST_HEAP_BUDGET");
  if (value.empty()) return;
  const long bytes = std::strtol(value.c_str(), nullptr, 10);
  // Any value at or above the full budget becomes 0 before the cast can truncate it.
  SetTestHeapBudget(bytes < kHeapBudgetBytes ? static_cast<int>(bytes) : 0);
}

#endif

}  // namespace hpw
