// The names of stored members: the DOS name a member is extracted under,
// the names several members share, a stored name as one listing word, and
// DOS wildcard patterns.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hpw::tool {

// The name a stored member is extracted under: the stored path is stripped
// (everything up to the last "/", "\" or ":"), the rest folded to upper case.
// No value when that is not a valid 8.3 name (empty, "..", too long, a
// character DOS does not allow).
std::optional<std::string> MemberDosName(std::string_view stored_name);

// The DOS names that more than one of the stored names would be extracted
// under ("MSG1.TXT" and "msg1.txt", or "A/X" and "B/X"). Such members are
// left in the archive: extracting one over the other would lose a file, and
// putting the survivor back would overwrite the wrong member.
std::set<std::string> SharedDosNames(const std::vector<std::string>& stored_names);

// A stored name as one blank-free word of a listing: bytes outside
// 0x21-0x7E, and the backslash, become \xNN. The mail system reads the
// listing as DOS text, so a hostile name could otherwise add words, start a
// line of its choosing (CR, LF) or end the listing (0x1A).
std::string PrintableName(std::string_view stored_name);

// True when the name matches one of the DOS wildcard patterns; every name
// matches an empty list.
bool MatchesAnySpec(std::string_view name, const std::vector<std::string>& patterns);

}  // namespace hpw::tool
