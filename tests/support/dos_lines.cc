/*
 * Splits and joins text by DOS or host line ends for tests that compare files line by line.
 * ExpectDosLines builds on SplitDosLines and turns damaged line ends into test failures, yet still
 * returns the lines.
 */
#include "support/dos_lines.h"

#include <gtest/gtest.h>

namespace hpw::testing {

std::vector<std::string> SplitDosLines(std::string_view text, bool* last_ended) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string_view::npos;
       end = text.find("\r\n", start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  // For "A\r\nB" start ends at 3 and the size is 4, so B is kept as a line without its end. An
  // empty text gives no lines and counts as ended.
  const bool ended = start == text.size();
  if (!ended) lines.emplace_back(text.substr(start));
  if (last_ended != nullptr) *last_ended = ended;
  return lines;
}

std::vector<std::string> ExpectDosLines(std::string_view text) {
  bool last_ended = true;
  std::vector<std::string> lines = SplitDosLines(text, &last_ended);
  // back() has a line to give here, since an unended text has just had its rest added.
  if (!last_ended) ADD_FAILURE() << "line without CR LF: " << lines.back();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in: " << line;
  }
  return lines;
}

std::string JoinDosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

std::vector<std::string> SplitHostLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.emplace_back(text.substr(start, end - start));
    // This may step past the end of the text, which ends the loop.
    start = end + 1;
  }
  return lines;
}

}  // namespace hpw::testing
