/*
 * Carries out ERASE by expanding each path through the DOS directory search and deleting the
 * matches one at a time. A failure is reported and passed over, so the remaining matches and paths
 * are still tried, but it makes the exit status 1.
 */
#include "hpwcmd/erase_command.h"

#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/file_ops.h"

namespace hpw::cmd {
namespace {

void Say(const std::string& text) {
  std::string line = text + "\r\n";
  ActiveFileOps().Write(STDOUT_FILENO, line.data(), line.size());
}

std::string ErrorText(int error) {
  switch (error) {
    case kDosFileNotFound: return "File not found";
    case kDosPathNotFound: return "Path not found";
    case kDosAccessDenied: return "Access denied";
    default: return "Error " + std::to_string(error);
  }
}

// One path, with or without wildcards; true when everything it named went.
bool EraseMatches(const std::string& dos_path) {
  std::string folder, pattern;
  SplitDosPath(dos_path, &folder, &pattern);
  SearchRec search;
  int found = FindFirst(dos_path, 0, &search);
  if (found != kDosOk) {
    // Any search error other than a missing path is reported as "File not found".
    Say(ErrorText(found == kDosPathNotFound ? kDosPathNotFound : kDosFileNotFound) + " - " +
        dos_path);
    return false;
  }
  bool all_gone = true;
  for (; found == kDosOk; found = FindNext(&search)) {
    // The search gives bare names, so folder goes back in front; no separator is added, so folder
    // must already end in one.
    int error = EraseFile(folder + search.Found.Name);
    if (error == kDosOk) continue;
    Say(ErrorText(error) + " - " + folder + search.Found.Name);
    all_gone = false;
  }
  return all_gone;
}

}  // namespace

bool IsEraseCommand(const std::string& word) {
  std::string upper = DosUpper(word);
  return upper == "ERASE" || upper == "DEL";
}

int RunErase(const std::vector<std::string>& paths) {
  if (paths.empty()) {
    Say("Required parameter missing");
    return 1;
  }
  bool all_gone = true;
  // EraseMatches stands left of &&, so an earlier failure cannot keep it from running.
  for (const std::string& path : paths) all_gone = EraseMatches(path) && all_gone;
  return all_gone ? 0 : 1;
}

}  // namespace hpw::cmd
