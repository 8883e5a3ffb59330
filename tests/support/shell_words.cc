/*
 * Wraps text in single quotes, writing each inner quote as '\'': it's becomes 'it'\''s'.
 */
#include "support/shell_words.h"

namespace hpw::testing {

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

}  // namespace hpw::testing
