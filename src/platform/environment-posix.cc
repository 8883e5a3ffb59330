#include "platform/environment.h"

#include <cstdlib>
#include <vector>

namespace hpw {

namespace {
std::vector<std::string> g_parameters;
}

std::string GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

void RemoveEnvironment(const char* name) { unsetenv(name); }

void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void SetCommandLine(int argc, char** argv) {
  g_parameters.clear();
  for (int i = 1; i < argc; ++i) g_parameters.emplace_back(argv[i]);
}

int ParamCount() { return static_cast<int>(g_parameters.size()); }

std::string ParamStr(int n) {
  if (n < 1 || n > ParamCount()) return std::string();
  return g_parameters[static_cast<size_t>(n - 1)];
}

}  // namespace hpw
