// An encoder for the old 12-bit hashed crunch (methods 5-7), which nothing
// writes any more; the tests need it to make fixtures for the readers. And
// the data of a member of any method, made with it and the codecs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arc/lzw_hashed.h"

namespace hpw::arc::testing {

// The LZW stage only: method 5 takes it over the raw bytes, 6 and 7 over
// their RLE90 form.
std::string CrunchEncode(std::string_view input, CrunchHash hash);

// The data a member of that method holds for input, as the encoders make
// it; for a method with no encoder (stored, unknown), input as it is.
std::string MethodData(uint8_t method, const std::string& input);

}  // namespace hpw::arc::testing
