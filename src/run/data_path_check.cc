/*
 * Builds the full database and log paths from the environment and stops the process when they
 * cannot be used. RefuseUnusableDataPaths reads the variables, BuildFullDataPath joins folder and
 * file name, and DataPathProblem judges the uncut results, so a path that is too long is still
 * seen at its full length.
 */
#include "run/data_path_check.h"

#include <cstdio>

#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "text/bounded_string.h"

namespace hpw {

namespace {

constexpr size_t kPathCapacity = BoundedString<80>::Capacity();

// An empty folder becomes "\", the root, and a folder that already ends in a backslash gets no
// second one.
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

FullDataPath BuildFullDataPath(const char* variable, const std::string& variable_value,
                               const std::string& gtpath, const char* file_name) {
  if (variable_value.empty()) return FullDataPath{"GTPATH", WithBackslash(gtpath) + file_name};
  return FullDataPath{variable, WithBackslash(variable_value) + file_name};
}

std::string DataPathProblem(const FullDataPath& database, const FullDataPath& log) {
  // Of several problems just the first is reported, the database before the log. With 80 bytes of
  // room, a folder of 68 bytes still fits: 68 + 1 for the backslash + 11 for "HOPWARD.DAT" = 80.
  if (database.Path.size() > kPathCapacity) return TooLong(database, "database");
  if (log.Path.size() > kPathCapacity) return TooLong(log, "log");
  if (SameDosFile(database.Path, log.Path)) {
    return "the log " + log.Path + " (from " + log.Variable + ") is the database " + database.Path +
           " (from " + database.Variable + ")";
  }
  return std::string();
}

void RefuseUnusableDataPaths() {
  const std::string gtpath = GetEnvironment("GTPATH");
  const FullDataPath database =
      BuildFullDataPath("HPWDAT", GetEnvironment("HPWDAT"), gtpath, "HOPWARD.DAT");
  const FullDataPath log =
      BuildFullDataPath("HPWLOG", GetEnvironment("HPWLOG"), gtpath, "HOPWARD.LOG");
  const std::string problem = DataPathProblem(database, log);
  if (problem.empty()) return;
  std::fprintf(stderr, "hopward: %s\n", problem.c_str());
  DosExit(3);
}

}  // namespace hpw
