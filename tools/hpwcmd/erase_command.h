// The interpreter's own ERASE (DEL) command.
#pragma once

#include <string>
#include <vector>

namespace hpw::cmd {

// True for "erase" and "del" in any case.
bool IsEraseCommand(const std::string& word);

// Deletes the ordinary files each DOS path (wildcards allowed) names,
// reporting on standard output what could not be done. Answers the exit
// status: 0 when every path named a file and each was deleted.
int RunErase(const std::vector<std::string>& paths);

}  // namespace hpw::cmd
