// Reasons, in words, for what libzip answers.
#pragma once

#include <zip.h>

#include <string>

namespace hpw::zip {

// The reason an archive could not be opened ("not a zip archive", ...).
std::string OpenErrorText(int zip_error_code);

// The reason of the last failure of an open archive or file.
std::string ErrorText(zip_error_t* error);

}  // namespace hpw::zip
