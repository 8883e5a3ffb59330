// Running programs from tests: directly, with no shell in between unless the
// test asks for one, so that the test sees the program's own exit status,
// and with its standard output and standard error kept apart.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hpw::testing {

// How a program is run; every field may be left out (the initialisers let
// designated initialisers name only some).
struct RunOptions {
  std::string Folder = {};                      // host working folder; empty: the test's own
  std::map<std::string, std::string> Env = {};  // added to the test's environment, or replacing
  std::string Stdin = {};                       // the bytes on standard input; none: /dev/null
};

struct ProgramResult {
  int ExitStatus = -1;  // exit status; 128 + the signal when killed; -1 when it did not start
  int Signal = 0;       // the signal that ended it; 0 when it exited
  std::string Out;      // standard output
  std::string Err;      // standard error
};

// Runs argv[0] (a path) with the arguments in a new session, so that it has
// no terminal. A program that cannot be started fails the test.
ProgramResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs a command line through /bin/sh, for the real archivers and set-up steps.
ProgramResult RunShell(const std::string& command, const RunOptions& options = {});

// The build's folder of programs, and the path of one program in it.
std::string ProgramFolder();
std::string ProgramPath(const std::string& name);

// Writes an executable /bin/sh script with the given body (the "#!" line
// is put before it) and answers its path; a script that cannot be written
// or made executable fails the test.
std::string WriteScript(const std::string& host_path, const std::string& body);

}  // namespace hpw::testing
