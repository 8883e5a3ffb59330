/*
 * Finds the host file for a command word by trying the lowered name beside the running
 * interpreter, then in the PATH folders in order, where the first candidate IsHostProgram accepts
 * wins. An empty string means not found throughout.
 */
#include "hpwcmd/program_lookup.h"

#include <cstdlib>

#include "platform/process.h"

namespace hpw::cmd {
namespace {

std::string OwnFolder() {
  const std::string path = RunningProgramPath();
  size_t slash = path.rfind('/');
  // Also empty for a program directly in the root, such as "/hpwcmd"; FindProgram then goes
  // straight to PATH.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An empty entry of PATH stands for the current folder.
std::string InFolder(const std::string& folder, const std::string& name) {
  return (folder.empty() ? std::string(".") : folder) + "/" + name;
}

std::string SearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  std::string entries = path;
  size_t start = 0;
  for (;;) {
    size_t colon = entries.find(':', start);
    // "/usr/bin::/bin" gives "/usr/bin", "" and "/bin"; the last entry has no colon after it and
    // runs to the end.
    std::string folder =
        entries.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = InFolder(folder, name);
    if (IsHostProgram(candidate)) return candidate;
    if (colon == std::string::npos) return std::string();
    start = colon + 1;
  }
}

}  // namespace

std::string ProgramName(const std::string& command_word) {
  std::string name = command_word;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string FindProgram(const std::string& command_word) {
  std::string name = ProgramName(command_word);
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return std::string();
  std::string own = OwnFolder();
  if (!own.empty() && IsHostProgram(own + "/" + name)) return own + "/" + name;
  return SearchPath(name);
}

}  // namespace hpw::cmd
