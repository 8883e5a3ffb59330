/*
 * Finds the stored member that a file of a given DOS name takes the place of, in passes from the
 * strictest match to the loosest, so a looser match counts only when no stricter one exists.
 */
#include "zip/member_lookup.h"

#include "common/member_name.h"
#include "platform/dos_names.h"

namespace hpw::zip {

long FindReplacedMember(const std::vector<std::string>& stored_names, const std::string& dos_name) {
  const long count = static_cast<long>(stored_names.size());
  for (long i = 0; i < count; ++i) {
    if (stored_names[i] == dos_name) return i;
  }
  for (long i = 0; i < count; ++i) {
    if (DosUpper(stored_names[i]) == dos_name) return i;
  }
  // No early return in this pass: with A/X.TXT and B/X.TXT stored, X.TXT gives index 1.
  long last = -1;
  for (long i = 0; i < count; ++i) {
    std::optional<std::string> name = tool::MemberDosName(stored_names[i]);
    if (name && *name == dos_name) last = i;
  }
  return last;
}

}  // namespace hpw::zip
