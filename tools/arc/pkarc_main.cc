// pkarc: the program; what it does is in arc/pkarc_run.h.
#include "arc/pkarc_run.h"
#include "common/bundle_replace.h"
#include "platform/dos_path.h"
#include "platform/program_info.h"

constexpr const char* kUsage =
    "Usage: pkarc [-m | -a] ARCHIVE FILESPEC...\n"
    "Adds files to an ARC archive (-a, as without an option) or moves them\n"
    "into it (-m), for hopward.\n"
    "See hpwcmd(1).\n";

int main(int argc, char** argv) {
  int status = 0;
  if (hpw::AnswerInfoWord(argc, argv, "pkarc", kUsage, &status)) return status;
  hpw::StartDosPlatform(argv[0]);
  return hpw::arc::RunPkarc(argc, argv, hpw::tool::HandOffFromEnvironment());
}
