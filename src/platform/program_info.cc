/*
 * Handles --help and --version for programs that pass their arguments to AnswerInfoWord: it
 * classifies the first argument, prints through PrintUsage or PrintVersion, and its result tells
 * the caller whether to go on.
 */
#include "platform/program_info.h"

#include <cstdio>

#include "program_version.h"

namespace hpw {

std::string_view ProgramVersion() { return HPW_PROGRAM_VERSION; }

std::string_view HelperFolderFromBin() { return HPW_HELPER_FOLDER_FROM_BIN; }

void PrintVersion(std::string_view program_name) {
  // A string_view need not end in a zero byte, so the precision bounds what printf reads.
  std::printf("%.*s %s\n", static_cast<int>(program_name.size()), program_name.data(),
              HPW_PROGRAM_VERSION);
  std::fflush(stdout);
}

void PrintUsage(std::string_view usage) {
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  std::fflush(stdout);
}

InfoWord LongInfoWord(std::string_view word) {
  if (word == "--help") return kHelpWord;
  if (word == "--version") return kVersionWord;
  return kNotInfoWord;
}

bool AnswerInfoWord(int argc, char** argv, std::string_view program_name, std::string_view usage,
                    int* status) {
  // *status stays untouched on both false returns.
  if (argc < 2) return false;
  const InfoWord word = LongInfoWord(argv[1]);
  if (word == kNotInfoWord) return false;
  if (word == kHelpWord) {
    PrintUsage(usage);
  } else {
    PrintVersion(program_name);
  }
  *status = 0;
  return true;
}

}  // namespace hpw
