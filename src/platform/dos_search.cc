// What is built on the directory search alone, the same on every host.
#include "platform/dos_search.h"

namespace hpw {

bool FileExists(std::string_view dos_name) {
  SearchRec search;
  return FindFirst(dos_name, kAttrAny, &search) == 0;
}

}  // namespace hpw
