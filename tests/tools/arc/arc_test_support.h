// Helpers the ARC tool tests share: running programs in a folder, reading a
// listing the way the system reads it, building archives byte by byte, and
// inputs that steer arc 5.21's choice of method.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arc/arc_archive.h"
#include "support/shell_words.h"

namespace hpw::arc::testing {

struct ToolResult {
  int Status = -1;
  std::string Out;  // standard output
};

// Runs a shell command in host folder dir, standard input from /dev/null,
// standard error discarded.
ToolResult RunIn(const std::string& dir, const std::string& command);

// A shell word for text.
using ::hpw::testing::ShellQuoted;

// The path of one of the programs under test.
std::string ToolPath(const std::string& name);

// A listing split at its CR LF line ends. A line that is not ended with CR
// LF is kept with its bytes, so the test can see the damage.
std::vector<std::string> ListingLines(const std::string& listing);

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
