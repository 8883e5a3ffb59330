// The database and log paths checked at start-up, before anything is read
// or written.
#pragma once

#include <string>

namespace hpw {

// A path as start-up builds it from one variable, before it is cut to the
// 80 bytes it is stored in; Variable names where its folder came from.
struct FullDataPath {
  std::string Variable;
  std::string Path;
};

// The folder named by the variable, or GTPATH's when it is empty (the root
// when that is empty too), with a backslash, then the file name.
FullDataPath BuildFullDataPath(const char* variable, const std::string& variable_value,
                               const std::string& gtpath, const char* file_name);

// Empty when the database and log paths can be used; otherwise the message
// that names the variable and the path. A path that would be cut names
// another file (at 72 bytes of folder both become "HOPWARD."), and a log
// that is the database would be erased by every save.
std::string DataPathProblem(const FullDataPath& database, const FullDataPath& log);

// Ends the process with status 3 and the message on standard error when
// HPWDAT, HPWLOG or GTPATH give paths that cannot be used.
void RefuseUnusableDataPaths();

}  // namespace hpw
