// The archivers' use of memory.
#pragma once

namespace hpw::tool {

// Called first by pkzip: memory freed after one member stays with
// the process for the next one instead of going back to the system.
void KeepFreedMemory();

}  // namespace hpw::tool
