// The command tail the interpreter is given: "/c WORD ARG... [>FILE]".
#pragma once

#include <string>
#include <vector>

namespace hpw::cmd {

struct Redirection {
  bool Present = false;
  bool Append = false;  // ">>" rather than ">"
  std::string Target;   // a DOS path, or NUL
};

struct CommandLine {
  bool Valid = false;
  std::string Error;               // why, when not valid
  std::vector<std::string> Words;  // the command and its arguments
  Redirection Output;
};

// Parses the tail after the program name, given as the joined arguments.
// Blanks and tabs separate words; ">" and ">>" start a redirection wherever
// they stand, since neither can be part of a DOS name. When there are
// several, the last one counts.
CommandLine ParseCommandLine(const std::string& tail);

// The arguments after the program name joined with single blanks.
std::string JoinArguments(int argc, char** argv);

}  // namespace hpw::cmd
