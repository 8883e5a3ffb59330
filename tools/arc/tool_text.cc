/*
 * Gathers the lines into one buffer for a single write, then flushes even after a short write;
 * both must succeed.
 */
#include "arc/tool_text.h"

namespace hpw::arc {

bool WriteLines(std::FILE* stream, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kDosLineEnd;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

}  // namespace hpw::arc
