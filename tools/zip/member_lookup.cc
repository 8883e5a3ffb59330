#include "member_lookup.h"

#include "archive_tool.h"

namespace hpw::zip {

zip_int64_t FindReplacedMember(zip_t* archive, const std::string& dos_name) {
  zip_int64_t index = zip_name_locate(archive, dos_name.c_str(), ZIP_FL_ENC_RAW);
  if (index >= 0) return index;
  index = zip_name_locate(archive, dos_name.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
  if (index >= 0) return index;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  zip_int64_t last = -1;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (stored == nullptr) continue;
    std::optional<std::string> name = tool::MemberDosName(stored);
    if (name && *name == dos_name) last = i;
  }
  return last;
}

}  // namespace hpw::zip
