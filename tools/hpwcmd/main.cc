// hpwcmd: the command interpreter the mail system runs its commands through.
// It understands "/c COMMAND ARGS [>FILE]": the built-in ERASE (DEL) and
// archivers (pkunzip, pkzip, pkxarc, pkarc), run in its own process, or a
// program that it starts in its own place, so that the caller waits for the
// program itself and gets its exit status.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hpwcmd/built_in_programs.h"
#include "hpwcmd/command_line.h"
#include "hpwcmd/erase_command.h"
#include "hpwcmd/program_lookup.h"
#include "hpwcmd/redirect.h"
#include "platform/dos_path.h"
#include "platform/program_info.h"

namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusCannotRun = 126;
constexpr int kStatusNotFound = 127;

int Fail(int status, const std::string& why) {
  std::fprintf(stderr, "hpwcmd: %s\n", why.c_str());
  return status;
}

// The program's argv: its lower-case name, then the command's words.
std::vector<char*> ProgramArguments(const hpw::cmd::CommandLine& line, std::string* name) {
  *name = hpw::cmd::ProgramName(line.Words[0]);
  std::vector<char*> argv;
  argv.push_back(name->data());
  for (size_t i = 1; i < line.Words.size(); ++i)
    argv.push_back(const_cast<char*>(line.Words[i].c_str()));
  argv.push_back(nullptr);
  return argv;
}

// One of the archivers hpwcmd carries, with output where the command line
// says, as the stand-alone program would run: the same words, the same
// status. Standard output is flushed when the process ends.
int RunBuiltInProgram(hpw::cmd::ProgramMain program, const hpw::cmd::CommandLine& line) {
  std::string why;
  if (!hpw::cmd::RedirectOutput(line.Output, &why)) return Fail(kStatusFailed, why);
  std::string name;
  std::vector<char*> argv = ProgramArguments(line, &name);
  return program(static_cast<int>(argv.size()) - 1, argv.data());
}

int RunProgramInPlace(const hpw::cmd::CommandLine& line) {
  // Looked up before the redirection, so that a missing program leaves no
  // empty output file behind that could pass for its listing.
  std::string program = hpw::cmd::FindProgram(line.Words[0]);
  if (program.empty()) return Fail(kStatusNotFound, "Bad command or file name - " + line.Words[0]);
  std::string why;
  if (!hpw::cmd::RedirectOutput(line.Output, &why)) return Fail(kStatusFailed, why);
  std::string name;
  std::vector<char*> argv = ProgramArguments(line, &name);
  execv(program.c_str(), argv.data());
  return Fail(kStatusCannotRun, "cannot run " + program + ": " + std::strerror(errno));
}

int RunBuiltInOrNothing(const hpw::cmd::CommandLine& line) {
  std::string why;
  if (!hpw::cmd::RedirectOutput(line.Output, &why)) return Fail(kStatusFailed, why);
  if (line.Words.empty()) return 0;
  std::vector<std::string> paths(line.Words.begin() + 1, line.Words.end());
  return hpw::cmd::RunErase(paths);
}

}  // namespace

constexpr const char* kUsage =
    "Usage: hpwcmd /c COMMAND [ARGS...] [>FILE | >>FILE]\n"
    "Runs one command for hopward, as COMMAND.COM /C would: the built-in ERASE\n"
    "(or DEL), or a program of its own folder or the PATH, with its output sent\n"
    "to FILE when asked. See hpwcmd(1).\n";

int main(int argc, char** argv) {
  int status = 0;
  if (hpw::AnswerInfoWord(argc, argv, "hpwcmd", kUsage, &status)) return status;
  // DOS's own interpreter answers /? with its usage.
  if (argc == 2 && std::strcmp(argv[1], "/?") == 0) {
    hpw::PrintUsage(kUsage);
    return 0;
  }
  hpw::StartDosPlatform(argv[0]);
  hpw::cmd::CommandLine line = hpw::cmd::ParseCommandLine(hpw::cmd::JoinArguments(argc, argv));
  if (!line.Valid) return Fail(kStatusFailed, line.Error);
  if (line.Words.empty() || hpw::cmd::IsEraseCommand(line.Words[0]))
    return RunBuiltInOrNothing(line);
  if (hpw::cmd::ProgramMain program =
          hpw::cmd::BuiltInProgram(hpw::cmd::ProgramName(line.Words[0])))
    return RunBuiltInProgram(program, line);
  return RunProgramInPlace(line);
}
