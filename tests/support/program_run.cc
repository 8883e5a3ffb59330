/*
 * Starts a program with its three standard streams tied to files or /dev/null, waits for its end,
 * and gathers status and output in a ProgramResult. Because output goes to files and not pipes, a
 * program that writes much on both streams cannot block while the test merely waits. RunShell goes
 * through the same path, and WriteScript puts a script on disk and checks that it is complete and
 * executable.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/temp_drive.h"

extern char** environ;

namespace hpw::testing {
namespace {

// A fresh empty file under /tmp for one stream of a run.
std::string StreamFile(const char* tag) {
  // mkstemp writes the chosen name into the pattern in place. Only the name is kept; the run opens
  // the file again by it.
  std::string pattern = std::string("/tmp/hpw") + tag + "XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

// The test's environment with the additions, as "NAME=value" entries.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& additions) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // The cut is at the first equals sign, so "A=b=c" gives the name A and the value "b=c". An
    // entry without one is dropped.
    if (equals != nullptr) merged[std::string(*entry, equals - *entry)] = equals + 1;
  }
  // Merged last, so an addition replaces the inherited value and each name appears once.
  for (const auto& [name, value] : additions) merged[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into the words themselves, so the vector must stay alive and unchanged until
// the spawn has returned. The closing null marks the end of the list for posix_spawn.
std::vector<char*> NullEnded(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  const std::string out_path = StreamFile("o"), err_path = StreamFile("e");
  const std::string in_path = options.Stdin.empty() ? "/dev/null" : StreamFile("i");
  if (!options.Stdin.empty()) WriteHostFile(in_path, options.Stdin);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
  if (!options.Folder.empty()) {
    // File actions run before the program is loaded, so a relative argv[0] is looked up from this
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, options.Folder.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<std::string> args = argv;
  std::vector<std::string> env = EnvironmentWith(options.Env);
  std::vector<char*> arg_pointers = NullEnded(args), env_pointers = NullEnded(env);
  ProgramResult result;
  pid_t child = 0;
  // The guard keeps args[0] from being read in an empty list. posix_spawn returns its error
  // number, which is why the report below uses this value and not errno.
  const int spawned = args.empty() ? EINVAL
                                   : posix_spawn(&child, args[0].c_str(), &actions, &attributes,
                                                 arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << (args.empty() ? "(nothing)" : args[0]) << ": "
                  << std::strerror(spawned);
  } else if (waitpid(child, &status, 0) == child) {
    // A program killed by signal 9 gives Signal 9 and ExitStatus 137; one that exits with 3 gives
    // 0 and 3.
    result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + result.Signal;
  }
  result.Out = ReadHostFile(out_path);
  result.Err = ReadHostFile(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  // The same test as at the choice of in_path, so /dev/null is never unlinked.
  if (!options.Stdin.empty()) unlink(in_path.c_str());
  return result;
}

ProgramResult RunShell(const std::string& command, const RunOptions& options) {
  // The status is the shell's own: a command it cannot find gives 127 in the result and does not
  // fail the test as a program that cannot be started would.
  return RunProgram({"/bin/sh", "-c", command}, options);
}

std::string ProgramFolder() { return HPW_BIN_DIR; }

std::string ProgramPath(const std::string& name) { return ProgramFolder() + "/" + name; }

std::string WriteScript(const std::string& host_path, const std::string& body) {
  const std::string text = "#!/bin/sh\n" + body + "\n";
  WriteHostFile(host_path, text);
  // A script that is not all there, or cannot be run, would fail the test
  // far from its cause: as a command the program under test could not start.
  struct stat info = {};
  // WriteHostFile reports no failure, so the size on disk is compared with the text to catch a
  // short write.
  if (stat(host_path.c_str(), &info) != 0 || info.st_size != static_cast<off_t>(text.size())) {
    ADD_FAILURE() << "cannot write the script " << host_path;
  } else if (chmod(host_path.c_str(), 0755) != 0) {
    ADD_FAILURE() << "cannot make the script " << host_path
                  << " executable: " << std::strerror(errno);
  }
  return host_path;
}

}  // namespace hpw::testing
