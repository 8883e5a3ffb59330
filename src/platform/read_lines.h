// Reading a text file line by line to its end, each step followed by its
// failure test.
#pragma once

#include "platform/code_place.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "text/bounded_string.h"

namespace hpw {

// Reads the next line into *line; false when the file has no more. A failed
// end-of-file test or read ends the run, reported at the caller's place.
template <int N>
bool ReadNextLine(TextFile& file, BoundedString<N>* line, CodePlace where = CodePlace::current()) {
  bool at_end = false;
  Check(EofText(file, &at_end), where);
  if (at_end) return false;
  Check(ReadBoundedLine(file, line), where);
  return true;
}

}  // namespace hpw
