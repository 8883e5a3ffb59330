// pkunzip: the program; what it does is in zip/pkunzip_command.h.
#include "zip/pkunzip_command.h"

int main(int argc, char** argv) { return hpw::zip::PkunzipCommand(argc, argv); }
