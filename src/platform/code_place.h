// The place in the source that a run-time error report names: the caller's
// file and line, taken where the failing call was written.
#pragma once

#include <source_location>

namespace hpw {

#if defined(__cpp_lib_source_location)
using CodePlace = std::source_location;
#else
// Compilers whose builtins the library's std::source_location does not
// know (clang 14 with GCC 12's library) get the same two answers from the
// older builtins.
struct CodePlace {
  static constexpr CodePlace current(const char* file = __builtin_FILE(),
                                     unsigned line = __builtin_LINE()) noexcept {
    CodePlace place;
    place.File = file;
    place.Line = line;
    return place;
  }
  constexpr const char* file_name() const noexcept { return File; }
  constexpr unsigned line() const noexcept { return Line; }

  const char* File = "";
  unsigned Line = 0;
};
#endif

}  // namespace hpw
