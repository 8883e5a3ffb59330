// pkarc [-m | -a] ARCHIVE FILESPEC...: adds the files the DOS file patterns name to
// the archive (-m: moves them), creating it when missing. A member of the
// same name is replaced; every other member is copied byte for byte. The
// new archive replaces the old one in one rename, and only then are moved
// files deleted, so a failure leaves the archive and the files as they were.
#pragma once

#include "common/bundle_replace.h"

namespace hpw::arc {

// Runs pkarc with its command line (argv[0] the program's name) on the
// hand-off the walk gave; answers the exit status.
int RunPkarc(int argc, char** argv, const tool::BundleHandOff& hand_off);

// The program's whole work for one command line, from the --help and
// --version words on, with the hand-off from the environment: the
// stand-alone program's main and hpwcmd, which runs it in its own process,
// both call it. Every state it keeps lives in the call.
int PkarcCommand(int argc, char** argv);

// The same in a process that has started the DOS platform already (hpwcmd,
// which carries the program): its start is not made again.
int PkarcInStartedPlatform(int argc, char** argv);

}  // namespace hpw::arc
