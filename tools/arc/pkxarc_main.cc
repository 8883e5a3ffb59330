// pkxarc: the program; what it does is in arc/pkxarc_run.h.
#include "arc/pkxarc_run.h"
#include "common/bundle_replace.h"
#include "platform/dos_path.h"
#include "platform/program_info.h"

constexpr const char* kUsage =
    "Usage: pkxarc [-t|-v] ARCHIVE [FILESPEC...]\n"
    "Extracts the members of an ARC archive into the current folder (-v lists\n"
    "them, -t tests them) and lists what it did, for hopward. See hpwcmd(1).\n";

int main(int argc, char** argv) {
  int status = 0;
  if (hpw::AnswerInfoWord(argc, argv, "pkxarc", kUsage, &status)) return status;
  hpw::StartDosPlatform(argv[0]);
  return hpw::arc::RunPkxarc(argc, argv, hpw::tool::HandOffFromEnvironment());
}
