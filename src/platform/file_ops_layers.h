// The file table is built in layers, each with one job, each handing the
// calls it has no part in on to the layer below:
//
//   ActiveFileOps()        the current folder, asked of the host once per change
//   IndexKeepingFileOps()  the folders' name indexes kept current (name_index_upkeep.cc)
//   FaultingFileOps()      the calls a test armed fail (fault_injection.cc; only
//                          in builds with the test hooks)
//   InstalledFileOps()     the table a test installed, else the POSIX one
//
// Only the layers include this header; everyone else calls ActiveFileOps().
#pragma once

#include <type_traits>
#include <utility>

#include "platform/file_ops.h"

namespace hpw {

const FileOps& InstalledFileOps();
const FileOps& FaultingFileOps();
const FileOps& IndexKeepingFileOps();

// The operation Field of a layer that hands every call on to Below().
template <auto Field, const FileOps& (*Below)(), typename Operation>
struct HandOnAs;
template <auto Field, const FileOps& (*Below)(), typename... Args>
struct HandOnAs<Field, Below, int (*)(Args...)> {
  static int Call(Args... args) { return (Below().*Field)(args...); }
};
template <auto Field, const FileOps& (*Below)()>
using HandOn =
    HandOnAs<Field, Below, std::remove_cvref_t<decltype(std::declval<const FileOps&>().*Field)>>;

// A layer that hands every call on to Below(), for a layer to start from
// and replace the operations it has a job in.
template <const FileOps& (*Below)()>
constexpr FileOps HandingOnTo() {
  return FileOps{
#define HPW_HAND_ON(name) .name = HandOn<&FileOps::name, Below>::Call,
      HPW_FILE_OPERATIONS(HPW_HAND_ON)
#undef HPW_HAND_ON
  };
}

}  // namespace hpw
