// A temporary drive C: with the outbound folder MAILOUT and its work folder
// X, where the programs under test and Debian's arc and nomarch are run.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "arc_test_support.h"
#include "support/temp_drive.h"

namespace hpw::arc::testing {

class ArcProgramTest : public hpw::testing::TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("MAILOUT/X");
  }

  // pkxarc as the system runs it: in MAILOUT\X, archive named "..\NAME".
  // The patterns are quoted: the system's command interpreter does not expand
  // wildcards, the shell would.
  ProgramResult Pkxarc(const std::string& archive,
                       const std::string& more = "'M*.*' 'B*.*' 'G*.*'") {
    return RunShell(ProgramPath("pkxarc") + " " + ShellQuoted("..\\" + archive) + " " + more,
                    {.Folder = Host("MAILOUT/X")});
  }

  // pkarc as the system runs it: in MAILOUT, moving X's files in.
  ProgramResult PkarcMove(const std::string& archive) {
    return RunShell(
        ProgramPath("pkarc") + " -m " + ShellQuoted(archive) + " " + ShellQuoted("x\\*.*"),
        {.Folder = Host("MAILOUT")});
  }

  ProgramResult Shell(const std::string& relative_dir, const std::string& command) {
    return RunShell(command, {.Folder = Host(relative_dir)});
  }

  bool IsRegularFile(const std::string& relative) const {
    struct stat info;
    return lstat(Host(relative).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
};

}  // namespace hpw::arc::testing
