// What is built on the directory search alone, the same on every host.
#include "platform/dos_search.h"

#include "platform/dos_error.h"

namespace hpw {

bool FileExists(std::string_view dos_name) {
  SearchRec search;
  const int error = FindFirst(dos_name, kAttrAny, &search);
  if (IsAbsence(error) || error == kDosNoMoreFiles) return false;
  // A search that failed otherwise says nothing of the file: taking it for
  // absent would start the log or the database afresh over the old one.
  Check(error);
  return true;
}

}  // namespace hpw
