// The POSIX file table with every call counted by its kind, for tests that
// hold how much a piece of work asks of the host.
#pragma once

#include "platform/file_ops.h"

namespace hpw::testing {

// The calls made while counting, by FileOpKind.
struct CallCounts {
  int Calls[kOpKindCount] = {};
  int operator[](FileOpKind kind) const { return Calls[kind]; }
};

// Installs the counting table with every count at zero.
void StartCountingCalls();

// Sets every count back to zero, the table left installed (installing a
// table forgets what the platform knows of its folders).
void ResetCallCounts();

// Puts the process's own table back and gives what was counted.
CallCounts StopCountingCalls();

// The counts so far, while counting goes on.
CallCounts CallsSoFar();

}  // namespace hpw::testing
