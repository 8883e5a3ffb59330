#include "zip/program_start.h"

#include <csignal>

#include "platform/dos_path.h"

namespace hpw::zip {

tool::BundleHandOff StartZipProgram(const char* program_name, bool platform_started) {
  if (!platform_started) StartDosPlatform(program_name);
  std::signal(SIGXFSZ, SIG_IGN);
  return tool::HandOffFromEnvironment();
}

}  // namespace hpw::zip
