// An encoder for the old 12-bit hashed crunch (methods 5-7), which nothing
// writes any more; the tests need it to make fixtures for the readers.
#pragma once

#include <string>
#include <string_view>

#include "arc/lzw_hashed.h"

namespace hpw::arc::testing {

// The LZW stage only: method 5 takes it over the raw bytes, 6 and 7 over
// their RLE90 form.
std::string CrunchEncode(std::string_view input, CrunchHash hash);

}  // namespace hpw::arc::testing
