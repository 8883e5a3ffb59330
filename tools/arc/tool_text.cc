#include "arc/tool_text.h"

namespace hpw::arc {

std::string PrintableName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string printable;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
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
