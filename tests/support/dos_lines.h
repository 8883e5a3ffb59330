// Lines of text as the DOS side writes them (each ended with CR LF), and as
// host tools write them (each ended with LF).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hpw::testing {

// The lines of a text split at its CR LF line ends, without them. A last
// line that is not ended with CR LF is kept with its bytes, so that a test
// can see the damage; *last_ended, when asked for, says whether it was.
std::vector<std::string> SplitDosLines(std::string_view text, bool* last_ended = nullptr);

// SplitDosLines for a text that must be DOS lines throughout: a line not
// ended with CR LF, or holding another CR or LF, fails the test.
std::vector<std::string> ExpectDosLines(std::string_view text);

// The lines, each ended with CR LF.
std::string JoinDosLines(const std::vector<std::string>& lines);

// The lines of a host text split at LF, empty ones left out.
std::vector<std::string> SplitHostLines(std::string_view text);

}  // namespace hpw::testing
