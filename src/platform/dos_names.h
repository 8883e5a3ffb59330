// DOS 8.3 file names: which host names are visible, how they fold, and how
// DOS wildcards match them.
#pragma once

#include <string>
#include <string_view>

namespace hpw {

// 1-8 name characters, optionally a dot and 1-3 more, from the letters, the
// digits, the bytes 128-255 and ` ! # $ % & ' ( ) - @ ^ _ { } ~.
bool IsValidDosName(std::string_view name);

// Folds a..z to A..Z; every other byte stays.
std::string DosUpper(std::string_view name);

// DOS wildcard match of an 8.3 name: the pattern and the name are each split
// into base and extension; "*" fills the rest of its part with "?", "?"
// matches any one character or the end of the part. Case-insensitive.
bool DosWildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace hpw
