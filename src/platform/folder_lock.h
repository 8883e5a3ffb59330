// One run at a time per folder: an exclusive lock on the folder itself,
// held until the process ends (also when it is killed), so that nothing
// is ever left over for the next run to clear.
#pragma once

#include <string_view>

namespace hpw {

struct FolderLockResult {
  int Error = 0;   // DOS error; 33 when another process holds the lock
  int Holder = 0;  // that process's id, 0 when it cannot be told
};

FolderLockResult LockDosFolder(std::string_view dos_name);

}  // namespace hpw
