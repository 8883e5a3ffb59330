// Running the built tools from tests: directly, without a shell in between,
// so that a test sees the tool's own exit status and process.
#pragma once

#include <string>
#include <vector>

namespace hpw::testing {

struct ToolRun {
  int Status = -1;  // exit status; 128 + signal when killed
  std::string Out;  // standard output
  std::string Err;  // standard error
};

// Runs argv[0] (a path) with the arguments, in the current directory.
ToolRun RunTool(const std::vector<std::string>& argv);

// The path of a program built into the build's bin folder.
std::string BuiltTool(const std::string& name);

// Runs a command through /bin/sh (for Info-ZIP and set-up steps).
ToolRun RunShell(const std::string& command);

// Writes an executable shell script.
void WriteScript(const std::string& host_path, const std::string& body);

// The lines of a listing that ends each line with CR LF; fails the test
// when a line ends otherwise.
std::vector<std::string> DosLines(const std::string& text);

// The n-th blank-separated word of a line, from 1; empty when there is none.
std::string Word(const std::string& line, int n);

}  // namespace hpw::testing
