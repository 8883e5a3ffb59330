// pkxarc ARCHIVE [FILESPEC...]: extracts the members that match the DOS
// file patterns (all when none are given) into the current folder; -t tests
// them instead, -v lists them. Exit status: 0 all well, 1 bad usage or a
// member skipped or damaged, 2 no archive could be read, 4 a member could
// not be written or the bundle changed while it was read (no summary on
// line 5 then). The listing on standard output is read back by line and
// word position (handoff/archiver_handoff.h): line 5 holds the archive
// summary, and each damaged member gets a warning line that names it.
#pragma once

#include "common/bundle_replace.h"

namespace hpw::arc {

// Runs pkxarc with its command line (argv[0] the program's name) on the
// hand-off the walk gave; answers the exit status.
int RunPkxarc(int argc, char** argv, const tool::BundleHandOff& hand_off);

// The program's whole work for one command line, from the --help and
// --version words on, with the hand-off from the environment: the
// stand-alone program's main and hpwcmd, which runs it in its own process,
// both call it. Every state it keeps lives in the call.
int PkxarcCommand(int argc, char** argv);

// The same in a process that has started the DOS platform already (hpwcmd,
// which carries the program): its start is not made again.
int PkxarcInStartedPlatform(int argc, char** argv);

}  // namespace hpw::arc
