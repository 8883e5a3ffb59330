/*
 * Readies the process for writing archives; with SIGXFSZ ignored, an oversized write fails with
 * EFBIG instead.
 */
#include "common/program_start.h"

#include <csignal>

#include "platform/dos_path.h"

namespace hpw::tool {

BundleHandOff StartArchiver(const char* program_name, bool platform_started) {
  if (!platform_started) StartDosPlatform(program_name);
  std::signal(SIGXFSZ, SIG_IGN);
  return HandOffFromEnvironment();
}

}  // namespace hpw::tool
