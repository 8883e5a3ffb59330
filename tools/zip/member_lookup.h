// Which member of an archive a file replaces.
#pragma once

#include <string>
#include <vector>

namespace hpw::zip {

// The index of the member (among the stored names, in archive order) that
// a file of this upper-case 8.3 name replaces, or -1: a member stored under
// exactly that name, else the first whose name folds to it, else the last
// one whose name does so once its folders are stripped (that is the one
// extraction left behind under the name).
long FindReplacedMember(const std::vector<std::string>& stored_names, const std::string& dos_name);

}  // namespace hpw::zip
