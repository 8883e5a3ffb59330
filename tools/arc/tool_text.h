// Text the two ARC programs print. Their listings are read back by a DOS
// program, so lines end in CR LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hpw::arc {

constexpr std::string_view kDosLineEnd = "\r\n";

// Writes each line followed by CR LF, all in one go; false when the stream
// could not take them.
bool WriteLines(std::FILE* stream, const std::vector<std::string>& lines);

}  // namespace hpw::arc
