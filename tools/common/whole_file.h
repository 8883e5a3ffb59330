// Reading a host file whole.
#pragma once

#include <string>

namespace hpw::tool {

// Reads a whole host file; false with a reason on failure.
bool ReadWholeFile(const std::string& host_path, std::string* bytes, std::string* why);

// Reads the rest of an open file; name is for the reason on failure.
bool ReadAllFrom(int fd, const std::string& name, std::string* bytes, std::string* why);

}  // namespace hpw::tool
