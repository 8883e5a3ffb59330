// pkunzip [-v | -t] ARCHIVE [FILESPEC...]: extracts (lists, tests) the
// members of a zip archive whose DOS names match the patterns into the current
// folder. Exit status: 0 all well, 1 a member was skipped or failed, 2 the
// archive could not be read, 3 bad usage or the listing could not be written,
// 4 a member could not be written or the bundle changed while it was read
// (the listing then carries no summary).
//
// The program's whole work for one command line (argv[0] its name), from
// the --help and --version words on: the stand-alone program's main and
// hpwcmd, which runs it in its own process, both call it. Every state it
// keeps lives in the call; it answers the exit status.
#pragma once

namespace hpw::zip {

int PkunzipCommand(int argc, char** argv);

// The same in a process that has started the DOS platform already (hpwcmd,
// which carries the program): its start is not made again.
int PkunzipInStartedPlatform(int argc, char** argv);

}  // namespace hpw::zip
