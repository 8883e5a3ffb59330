/*
 * Maps a program name to the archiver entry point linked into the interpreter, by a linear search
 * of a fixed table.
 */
#include "hpwcmd/built_in_programs.h"

#include "arc/pkarc_run.h"
#include "arc/pkxarc_run.h"
#include "zip/pkunzip_command.h"
#include "zip/pkzip_command.h"

namespace hpw::cmd {

ProgramMain BuiltInProgram(const std::string& program_name) {
  struct Entry {
    const char* Name;
    ProgramMain Main;
  };
  static constexpr Entry kPrograms[] = {
      {"pkunzip", zip::PkunzipInStartedPlatform},
      {"pkzip", zip::PkzipInStartedPlatform},
      {"pkxarc", arc::PkxarcInStartedPlatform},
      {"pkarc", arc::PkarcInStartedPlatform},
  };
  for (const Entry& entry : kPrograms) {
    // The text is compared with its case: "PKZIP" finds nothing until ProgramName has lowered it.
    if (program_name == entry.Name) return entry.Main;
  }
  return nullptr;
}

}  // namespace hpw::cmd
