/*
 * Turns the interpreter's arguments into a command's words and its output redirection.
 * JoinArguments makes one string of them, and ParseCommandLine walks it once from left to right,
 * moving its position past blanks, words and redirections. Quotes have no meaning here, so an
 * argument that holds a blank comes apart into two words.
 */
#include "hpwcmd/command_line.h"

#include "platform/dos_names.h"

namespace hpw::cmd {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(const std::string& text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// A word ends at a blank or where a redirection begins.
size_t WordEnd(const std::string& text, size_t at) {
  while (at < text.size() && !IsBlank(text[at]) && text[at] != '>') ++at;
  return at;
}

// Reads ">FILE", "> FILE" or ">>FILE" starting at the first ">".
bool ReadRedirection(const std::string& text, size_t* at, Redirection* output) {
  size_t pos = *at + 1;
  output->Append = pos < text.size() && text[pos] == '>';
  if (output->Append) ++pos;
  pos = SkipBlanks(text, pos);
  size_t end = WordEnd(text, pos);
  // No target: the text ended, or another ">" follows, as in "a >>> b".
  if (end == pos) return false;
  output->Present = true;
  output->Target = text.substr(pos, end - pos);
  *at = end;
  return true;
}

}  // namespace

std::string JoinArguments(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

CommandLine ParseCommandLine(const std::string& tail) {
  CommandLine line;
  size_t at = SkipBlanks(tail, 0);
  size_t end = WordEnd(tail, at);
  if (DosUpper(tail.substr(at, end - at)) != "/C") {
    line.Error = "only \"/c COMMAND\" is understood";
    return line;
  }
  for (at = SkipBlanks(tail, end); at < tail.size(); at = SkipBlanks(tail, at)) {
    if (tail[at] == '>') {
      if (!ReadRedirection(tail, &at, &line.Output)) {
        line.Error = "the syntax of the command is incorrect: no file after \">\"";
        return line;
      }
      continue;
    }
    // WordEnd stops at ">", so "/c type a>b c" gives the words type, a and c, and the target b.
    end = WordEnd(tail, at);
    line.Words.push_back(tail.substr(at, end - at));
    at = end;
  }
  line.Valid = true;
  return line;
}

}  // namespace hpw::cmd
