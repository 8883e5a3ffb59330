// The environment.
#pragma once

#include <string>

namespace hpw {

std::string GetEnvironment(const char* name);  // empty when unset
void RemoveEnvironment(const char* name);      // for the programs started later

// Sets a variable for this process and the programs it starts.
void SetEnvironment(const char* name, const std::string& value);

}  // namespace hpw
