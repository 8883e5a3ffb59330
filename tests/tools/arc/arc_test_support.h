// Helpers the ARC tool tests share: reading a listing the way the system
// reads it, building archives byte by byte, and inputs that steer arc 5.21's
// choice of method.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arc/arc_archive.h"
#include "support/dos_lines.h"
#include "support/program_run.h"
#include "support/shell_words.h"

namespace hpw::arc::testing {

using ::hpw::testing::ProgramPath;
using ::hpw::testing::ProgramResult;
using ::hpw::testing::RunShell;
using ::hpw::testing::ShellQuoted;
using ::hpw::testing::SplitDosLines;

// ExtractWords (line, first, count) of a line read into 80 characters, as
// the listing check reads it.
std::string Words(const std::string& line, int first, int count);

// Methods arc's verbose listing shows, one per member, in listing order.
std::vector<std::string> ArcStowage(const std::string& verbose_listing);

// One member as it is to be laid down, name and fields taken as they are.
struct TestMember {
  uint8_t Method = kMethodStored;
  std::string Name;
  std::string Data;
  uint32_t OriginalSize = 0;
  uint16_t Crc = 0;
};

// A stored member of the given bytes, with a correct CRC and size.
TestMember StoredMember(const std::string& name, const std::string& bytes);

// The members followed by 1A 00.
std::string BuildArchive(const std::vector<TestMember>& members);

// Inputs for which arc 5.21 picks a given method (checked in the tests).
std::string WordText(size_t bytes, uint32_t seed);        // crunched
std::string SkewedNoRuns(size_t bytes, uint32_t seed);    // squeezed
std::string RandomWithRuns(size_t bytes, uint32_t seed);  // packed
std::string RandomBytes(size_t bytes, uint32_t seed);     // stored

}  // namespace hpw::arc::testing
