// pkxarc: the program; what it does is in arc/pkxarc_run.h.
#include "arc/pkxarc_run.h"

int main(int argc, char** argv) { return hpw::arc::PkxarcCommand(argc, argv); }
