// Text the two ARC programs print. Their listings are read back by a DOS
// program, so lines end in CR LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hpw::arc {

constexpr std::string_view kDosLineEnd = "\r\n";

// A stored name as one blank-free word: bytes outside 0x21-0x7E, and the
// backslash, become \xNN, so that a hostile name cannot add words to a
// listing line.
std::string PrintableName(std::string_view name);

// Writes each line followed by CR LF, all in one go; false when the stream
// could not take them.
bool WriteLines(std::FILE* stream, const std::vector<std::string>& lines);

}  // namespace hpw::arc
