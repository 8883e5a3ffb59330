/*
 * Turns libzip errors into text, with fixed wording for three failures to open.
 */
#include "zip_error_text.h"

namespace hpw::zip {

std::string OpenErrorText(int zip_error_code) {
  switch (zip_error_code) {
    case ZIP_ER_NOZIP: return "not a zip archive";
    case ZIP_ER_NOENT: return "file not found";
    case ZIP_ER_INCONS: return "damaged zip archive";
    default: break;
  }
  zip_error_t error;
  zip_error_init_with_code(&error, zip_error_code);
  // The string copies the text here because zip_error_fini frees what libzip allocated for it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ErrorText(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace hpw::zip
