/*
 * Wraps the C library's environment calls; a variable set to the empty string reads the same as an
 * unset one.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace hpw {

std::string GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

void RemoveEnvironment(const char* name) { unsetenv(name); }

void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

}  // namespace hpw
