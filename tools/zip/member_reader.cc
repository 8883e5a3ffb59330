/*
 * Reads one member into memory through libzip and sorts the result into good, CRC error or other
 * failure. ReadMember refuses an oversized member before opening it, ReadOpenMember gathers the
 * bytes piece by piece, and the opened member is closed whichever way that ends.
 */
#include "member_reader.h"

#include "zip_error_text.h"

namespace hpw::zip {
namespace {

// Mail bundles hold small files; anything bigger is refused before memory
// runs out, however large the archive claims the member to be.
constexpr zip_uint64_t kLargestMember = zip_uint64_t{1} << 30;

MemberBytes Failed(std::string why) {
  MemberBytes result;
  result.Why = std::move(why);
  return result;
}

MemberBytes ReadOpenMember(zip_file_t* file, zip_uint64_t stated_size) {
  MemberBytes result;
  char buffer[65536];
  for (;;) {
    zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      zip_error_t* error = zip_file_get_error(file);
      // A CRC mismatch has its own outcome and carries neither bytes nor a reason; other errors
      // carry libzip's text.
      if (zip_error_code_zip(error) == ZIP_ER_CRC) return MemberBytes{kReadCrcError, {}, {}};
      return Failed(ErrorText(error));
    }
    if (got == 0) break;
    result.Bytes.append(buffer, static_cast<size_t>(got));
    // Checked after each piece, so the bytes held pass the stated size by at most one buffer.
    if (result.Bytes.size() > stated_size || result.Bytes.size() > kLargestMember) {
      return Failed("more data than the archive states");
    }
  }
  if (result.Bytes.size() != stated_size) return Failed("less data than the archive states");
  result.Outcome = kReadOk;
  return result;
}

}  // namespace

MemberBytes ReadMember(zip_t* archive, zip_uint64_t index, zip_uint64_t stated_size) {
  if (stated_size > kLargestMember) return Failed("too large to extract");
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return Failed(ErrorText(zip_get_error(archive)));
  MemberBytes result = ReadOpenMember(file, stated_size);
  zip_fclose(file);
  return result;
}

}  // namespace hpw::zip
