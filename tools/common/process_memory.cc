#include "common/process_memory.h"

#include <malloc.h>

namespace hpw::tool {

// Deflate allocates its tables for every member (about 270 kB) and frees
// them after it. By default the C library gives freed memory at the
// top of the heap back to the system once more than 128 kB is free, so
// every member paid the system calls and the zeroed pages again. Keeping up
// to 4 MB lets the next member reuse them; what pkzip holds at its peak is
// unchanged.
void KeepFreedMemory() { mallopt(M_TRIM_THRESHOLD, 4 << 20); }

}  // namespace hpw::tool
