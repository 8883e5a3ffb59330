// pkzip: the program; what it does is in zip/pkzip_command.h.
#include "zip/pkzip_command.h"

int main(int argc, char** argv) { return hpw::zip::PkzipCommand(argc, argv); }
