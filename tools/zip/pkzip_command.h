// pkzip [-m | -m-] ARCHIVE FILESPEC...: adds the files the DOS patterns name to
// a zip archive, made when missing, in place of members of the same name;
// with -m (or -m-) the files are moved, deleted once the new archive is in
// place. The archive is replaced in one step, so a failure leaves it and
// the files as they were. Exit status: 0 done, 1 bad usage or nothing to
// add, 2 the archive was not changed, 3 archived but a file stayed behind.
//
// The program's whole work for one command line (argv[0] its name), from
// the --help and --version words on: the stand-alone program's main and
// hpwcmd, which runs it in its own process, both call it. Every state it
// keeps lives in the call; it answers the exit status.
#pragma once

namespace hpw::zip {

int PkzipCommand(int argc, char** argv);

// The same in a process that has started the DOS platform already (hpwcmd,
// which carries the program): its start is not made again.
int PkzipInStartedPlatform(int argc, char** argv);

}  // namespace hpw::zip
