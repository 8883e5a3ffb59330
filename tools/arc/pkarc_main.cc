// pkarc: the program; what it does is in arc/pkarc_run.h.
#include "arc/pkarc_run.h"

int main(int argc, char** argv) { return hpw::arc::PkarcCommand(argc, argv); }
