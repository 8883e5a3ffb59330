// The paths start-up takes from the environment, built once: the home
// folder (GTPATH), the database (HPWDAT) and the log (HPWLOG). They are
// kept whole here, so that a path too long for the 80 bytes a DOS path
// holds is refused before anything is read or written, and only then cut
// into the run's fields.
#pragma once

#include <string>

namespace hpw {

inline constexpr char kDatabaseFileName[] = "HOPWARD.DAT";
inline constexpr char kLogFileName[] = "HOPWARD.LOG";

// A path as start-up builds it from one variable, before it is cut to the
// 80 bytes it is stored in; Variable names where its folder came from.
struct FullDataPath {
  std::string Variable;
  std::string Path;
};

struct StartPaths {
  std::string Gtpath;     // GTPATH as it is set, for the advice on a wrong one
  std::string HomeDir;    // GTPATH's folder with a backslash; "\" when unset
  FullDataPath Database;  // HOPWARD.DAT
  FullDataPath Log;       // HOPWARD.LOG
};

// The paths from the three variables' values.
StartPaths BuildStartPaths(const std::string& gtpath, const std::string& hpwdat,
                           const std::string& hpwlog);

// The paths from this process's environment.
StartPaths StartPathsFromEnvironment();

// GTPATH's value as a folder name that ends in a backslash.
std::string BuildHomeDir(const std::string& gtpath);

// The folder named by the variable, or the home folder when it is empty,
// with a backslash, then the file name.
FullDataPath BuildDataPath(const char* variable, const std::string& variable_value,
                           const std::string& home_dir, const char* file_name);

// Empty when the database and log paths can be used; otherwise the message
// that names the variable and the path. A path that would be cut names
// another file (at 72 bytes of folder both become "HOPWARD."), and a log
// that is the database would be erased by every save.
std::string DataPathProblem(const FullDataPath& database, const FullDataPath& log);

}  // namespace hpw
