#include "support/counting_file_ops.h"

#include <type_traits>

namespace hpw::testing {
namespace {

// A file table's entries are plain functions, so the counts they keep can
// only live here.
CallCounts g_counts;

template <FileOpKind Kind, auto Field, typename Operation>
struct CountingAs;
template <FileOpKind Kind, auto Field, typename... Args>
struct CountingAs<Kind, Field, int (*)(Args...)> {
  static int Call(Args... args) {
    ++g_counts.Calls[Kind];
    return (PosixFileOps().*Field)(args...);
  }
};

constexpr FileOps kCountingOps = {
#define HPW_COUNTING(name) \
  .name =                  \
      CountingAs<kOp##name, &FileOps::name, std::remove_cvref_t<decltype(FileOps{}.name)>>::Call,
    HPW_FILE_OPERATIONS(HPW_COUNTING)
#undef HPW_COUNTING
};

}  // namespace

void StartCountingCalls() {
  g_counts = {};
  InstallFileOps(&kCountingOps);
}

void ResetCallCounts() { g_counts = {}; }

CallCounts StopCountingCalls() {
  InstallFileOps(nullptr);
  return g_counts;
}

CallCounts CallsSoFar() { return g_counts; }

}  // namespace hpw::testing
