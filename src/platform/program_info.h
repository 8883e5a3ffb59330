// The words every program of the system answers without doing its work:
// a usage text and the version, both on standard output.
#pragma once

#include <string_view>

namespace hpw {

// The project's version, such as "1.0.0".
std::string_view ProgramVersion();

// Where the helper programs (hpwcmd and the archivers) are installed, as a
// path relative to the folder that holds hopward ("../libexec/hopward").
std::string_view HelperFolderFromBin();

// "NAME VERSION" and a line end on standard output.
void PrintVersion(std::string_view program_name);

// The usage text as it stands on standard output.
void PrintUsage(std::string_view usage);

enum InfoWord { kNotInfoWord, kHelpWord, kVersionWord };

// The long forms the helper programs share with every GNU tool, which none
// of their own options can be mistaken for: --help and --version.
InfoWord LongInfoWord(std::string_view word);

// For the helper programs: when the first argument is --help or --version,
// answers it and sets *status to 0; false when the program should go on.
bool AnswerInfoWord(int argc, char** argv, std::string_view program_name, std::string_view usage,
                    int* status);

}  // namespace hpw
