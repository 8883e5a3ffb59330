// Reading one member of an open archive whole, with its CRC checked.
#pragma once

#include <zip.h>

#include <string>

namespace hpw::zip {

enum ReadOutcome { kReadOk, kReadCrcError, kReadFailed };

struct MemberBytes {
  ReadOutcome Outcome = kReadFailed;
  std::string Bytes;
  std::string Why;   // for kReadFailed
};

// Reads the member at index to its end, which is where libzip compares the
// CRC. A member whose data runs past its stated size counts as failed.
MemberBytes ReadMember(zip_t* archive, zip_uint64_t index, zip_uint64_t stated_size);

}  // namespace hpw::zip
