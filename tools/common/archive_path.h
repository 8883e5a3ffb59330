// Where an archive named by a DOS path lives on the host.
#pragma once

#include <string>
#include <string_view>

namespace hpw::tool {

// The host path of an archive named by a DOS path. must_exist: an archive to
// read. Otherwise the archive may be new; it is then named in upper case.
bool ResolveArchivePath(std::string_view dos_path, bool must_exist, std::string* host_path,
                        std::string* why);

}  // namespace hpw::tool
