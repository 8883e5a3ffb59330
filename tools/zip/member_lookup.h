// Which member of an archive a file replaces.
#pragma once

#include <zip.h>

#include <string>

namespace hpw::zip {

// The index of the member that a file of this upper-case 8.3 name replaces,
// or -1: a member stored under exactly that name, else one whose name folds
// to it, else the last one whose name does so once its folders are stripped
// (that is the one extraction left behind under the name).
zip_int64_t FindReplacedMember(zip_t* archive, const std::string& dos_name);

}  // namespace hpw::zip
