// The environment and the command line.
#pragma once

#include <string>

namespace hpw {

std::string GetEnvironment(const char* name);  // empty when unset
void RemoveEnvironment(const char* name);      // for the programs started later

// Sets a variable for this process and the programs it starts.
void SetEnvironment(const char* name, const std::string& value);

void SetCommandLine(int argc, char** argv);
int ParamCount();
std::string ParamStr(int n);  // 1-based; empty when out of range

}  // namespace hpw
