/*
 * Builds the home, database and log paths from three environment values and judges whether the two
 * file paths can be used. BuildStartPaths makes the home folder first, because the other two fall
 * back on it. Nothing is cut here, which lets DataPathProblem measure the full length.
 */
#include "run/start_paths.h"

#include "platform/dos_path.h"
#include "platform/environment.h"
#include "text/bounded_string.h"

namespace hpw {

namespace {

constexpr size_t kPathCapacity = BoundedString<80>::Capacity();

// "C:\GT" becomes "C:\GT\", a name that already ends in a backslash is unchanged, and an empty one
// becomes "\".
std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
  return folder;
}

std::string TooLong(const FullDataPath& path, const char* what) {
  return std::string("the ") + what + " path " + path.Path + " (from " + path.Variable +
         ") is longer than the " + std::to_string(kPathCapacity) +
         " bytes a DOS path may have here";
}

}  // namespace

std::string BuildHomeDir(const std::string& gtpath) { return WithBackslash(gtpath); }

FullDataPath BuildDataPath(const char* variable, const std::string& variable_value,
                           const std::string& home_dir, const char* file_name) {
  // The fallback is recorded as GTPATH, so that a message names the variable that really supplied
  // the folder.
  if (variable_value.empty()) return FullDataPath{"GTPATH", home_dir + file_name};
  return FullDataPath{variable, WithBackslash(variable_value) + file_name};
}

StartPaths BuildStartPaths(const std::string& gtpath, const std::string& hpwdat,
                           const std::string& hpwlog) {
  StartPaths paths;
  paths.Gtpath = gtpath;
  paths.HomeDir = BuildHomeDir(gtpath);
  paths.Database = BuildDataPath("HPWDAT", hpwdat, paths.HomeDir, kDatabaseFileName);
  paths.Log = BuildDataPath("HPWLOG", hpwlog, paths.HomeDir, kLogFileName);
  return paths;
}

StartPaths StartPathsFromEnvironment() {
  return BuildStartPaths(GetEnvironment("GTPATH"), GetEnvironment("HPWDAT"),
                         GetEnvironment("HPWLOG"));
}

std::string DataPathProblem(const FullDataPath& database, const FullDataPath& log) {
  // A folder of 69 bytes with its backslash plus the 11 of "HOPWARD.DAT" makes 80 and passes; one
  // byte more is refused.
  if (database.Path.size() > kPathCapacity) return TooLong(database, "database");
  if (log.Path.size() > kPathCapacity) return TooLong(log, "log");
  if (SameDosFile(database.Path, log.Path)) {
    return "the log " + log.Path + " (from " + log.Variable + ") is the database " + database.Path +
           " (from " + database.Variable + ")";
  }
  return std::string();
}

}  // namespace hpw
