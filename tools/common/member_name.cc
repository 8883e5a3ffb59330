// Names of stored members as the DOS side sees them.
#include "common/member_name.h"

#include <string>

#include "platform/dos_names.h"

namespace hpw::tool {

// Turns the stored names of members into DOS names, listing words and pattern matches.
// SharedDosNames sends each stored name through MemberDosName, so clashes are found on the folded
// name, not the stored spelling.
std::optional<std::string> MemberDosName(std::string_view stored_name) {
  // A stored path could aim anywhere ("../..", "/etc", "C:\"), so only its
  // last component is ever used.
  size_t cut = stored_name.find_last_of("/\\:");
  // "C:\MAIL\a.txt" is cut at index 7, leaving "a.txt"; a name ending in a separator leaves
  // nothing.
  std::string_view last = cut == std::string_view::npos ? stored_name : stored_name.substr(cut + 1);
  std::string name = DosUpper(last);
  if (!IsValidDosName(name)) return std::nullopt;
  return name;
}

std::string PrintableName(std::string_view stored_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string printable;
  for (char c : stored_name) {
    // Where char is signed, 0xE9 would be negative and index outside kHex.
    unsigned char byte = static_cast<unsigned char>(c);
    // Escaping the backslash keeps a stored "\x41" distinct from an escaped byte: it prints as
    // "\x5Cx41".
    if (byte > 0x20 && byte < 0x7F && byte != '\\') {
      printable.push_back(c);
    } else {
      printable += "\\x";
      printable.push_back(kHex[byte >> 4]);
      printable.push_back(kHex[byte & 0x0F]);
    }
  }
  return printable.empty() ? std::string("\"\"") : printable;
}

std::set<std::string> SharedDosNames(const std::vector<std::string>& stored_names) {
  std::set<std::string> seen, shared;
  for (const std::string& stored : stored_names) {
    std::optional<std::string> name = MemberDosName(stored);
    // The insert fails from the second occurrence on; names without a valid DOS form cannot clash.
    if (name && !seen.insert(*name).second) shared.insert(*name);
  }
  return shared;
}

bool MatchesAnySpec(std::string_view name, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return true;
  for (const std::string& pattern : patterns) {
    if (DosWildcardMatch(pattern, name)) return true;
  }
  return false;
}

}  // namespace hpw::tool
