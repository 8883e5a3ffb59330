// The archivers hpwcmd carries: a command that names one runs it in the
// interpreter's own process, with no program started, just as ERASE runs.
#pragma once

#include <string>

namespace hpw::cmd {

// The program's whole work for one command line (argv[0] its name), in
// the interpreter's process, which has started the DOS platform already;
// answers the exit status.
using ProgramMain = int (*)(int argc, char** argv);

// pkunzip, pkzip, pkxarc and pkarc, by their lower-case names; nullptr for
// every other name, which is started as a program.
ProgramMain BuiltInProgram(const std::string& program_name);

}  // namespace hpw::cmd
