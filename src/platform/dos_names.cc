/*
 * Checks, folds and matches 8.3 names byte by byte, keeping no state between calls. Matching
 * brings pattern and name into one fixed-width form and compares them by position; it does not
 * check that either is valid.
 */
#include "platform/dos_names.h"

#include <cstring>

namespace hpw {

namespace {

bool IsDosNameChar(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero, so a NUL byte must be ruled out separately.
  return std::strchr("`!#$%&'()-@^_{}~", c) != nullptr && c != 0;
}

bool IsValidPart(std::string_view part, size_t max_length) {
  if (part.empty() || part.size() > max_length) return false;
  // Unsigned, since bytes from 128 up would be negative where char is signed.
  for (unsigned char c : part) {
    if (!IsDosNameChar(c)) return false;
  }
  return true;
}

// The 11-character form DOS matches on: base padded to 8, extension to 3,
// with "*" turned into "?" up to the end of its part.
std::string Template(std::string_view text) {
  std::string_view base = text;
  std::string_view extension;
  size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    base = text.substr(0, dot);
    extension = text.substr(dot + 1);
  }
  std::string result;
  auto add = [&result](std::string_view part, size_t width) {
    size_t start = result.size();
    for (char c : part) {
      // Characters beyond the width are dropped, so an overlong base matches by its first 8.
      if (result.size() - start == width) break;
      if (c == '*') {
        while (result.size() - start < width) result.push_back('?');
        break;
      }
      result.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
    while (result.size() - start < width) result.push_back(' ');
  };
  add(base, 8);
  add(extension, 3);
  return result;
}

}  // namespace

bool IsValidDosName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsValidPart(name, 8);
  // A second dot lands in the extension and fails there; "A." fails on its empty extension.
  return IsValidPart(name.substr(0, dot), 8) && IsValidPart(name.substr(dot + 1), 3);
}

std::string DosUpper(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return result;
}

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  const std::string want = Template(pattern);
  const std::string have = Template(name);
  for (size_t i = 0; i < want.size(); ++i) {
    // "?" also accepts padding: "A?.TXT" matches "A.TXT". "*" alone leaves the extension blank, so
    // it misses "A.TXT".
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

}  // namespace hpw
