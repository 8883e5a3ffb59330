/*
 * Starts a program as a child process with its output and error streams sent to temporary files,
 * waits for it to end, then hands back its status and both texts. Shell commands take the same
 * path with /bin/sh as the program. Files take the place of pipes, so a child with much output
 * can't block on a full pipe while the parent waits. The remaining helpers write scripts to run
 * and split listings into lines and words for checking.
 */
#include "tools/common/run_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_drive.h"

extern char** environ;

namespace hpw::testing {
namespace {

// mkstemp creates the file and fills in the X's of the pattern. Only the name is needed, so the
// descriptor is closed at once; the caller unlinks the file.
std::string CaptureFile(const char* tag) {
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "/tmp/hpwrun-%s-XXXXXX", tag);
  int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  return pattern;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv) {
  ToolRun run;
  std::string out_path = CaptureFile("out"), err_path = CaptureFile("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A tool that reads its input meets end of file instead of waiting on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<char*> args;
  // The pointers reach into argv's strings, which outlive the call. argv must not be empty, as
  // argv[0] is the path to start.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  // Does not search PATH, and returns the error number itself. Passing environ hands on variables
  // a test has set.
  int spawned = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << argv[0];
  int status = 0;
  if (spawned == 0 && waitpid(child, &status, 0) == child) {
    // A child killed by signal 9 gives 137. If it never started, Status stays -1.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.Out = ReadHostFile(out_path);
  run.Err = ReadHostFile(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return run;
}

std::string BuiltTool(const std::string& name) { return std::string(HPW_BIN_DIR) + "/" + name; }

ToolRun RunShell(const std::string& command) { return RunTool({"/bin/sh", "-c", command}); }

void WriteScript(const std::string& host_path, const std::string& body) {
  WriteHostFile(host_path, "#!/bin/sh\n" + body + "\n");
  chmod(host_path.c_str(), 0755);
}

std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // For "a\r\nb" the failure is recorded and "b" still returned; start then passes the end of
    // the text and the loop stops.
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF: " << text.substr(start);
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// Word("  ab c", 2) gives "c"; leading and repeated blanks make no empty words.
std::string Word(const std::string& line, int n) {
  // Blanks only separate words, as the mail system counts them.
  size_t at = 0;
  for (int i = 1;; ++i) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return std::string();
    size_t end = line.find(' ', at);
    if (i == n) return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) return std::string();
    at = end;
  }
}

}  // namespace hpw::testing
