// A temporary drive with a RunContext whose command interpreter is a small
// shell script that records every command tail it is given (and carries out
// erase commands), and whose log can be read back.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "context/run_context.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "support/program_run.h"
#include "support/screen_capture.h"
#include "support/temp_drive.h"

namespace hpw {

class WalkFixture : public testing::TempDriveTest {
 protected:
  void SetUp() override {
    testing::TempDriveTest::SetUp();
    screen_ = testing::StartScreenCapture(Host("SCREEN.OUT"));
    run_.ComSpec = testing::WriteScript(
        Host("REC.SH"), "printf '%s\\n' \"$1\" >> " + Host("COMMANDS.LOG") +
                            "\ncase \"$1\" in \"/c erase \"*) rm -f -- \"${1#/c erase }\";; esac");
    AssignText(run_.LogFile, "\\RUN.LOG");
    ASSERT_EQ(RewriteText(run_.LogFile), 0);
  }
  void TearDown() override {
    testing::StopScreenCapture(screen_);
    testing::TempDriveTest::TearDown();
  }
  std::string Log() {
    EXPECT_EQ(CloseText(run_.LogFile), 0);
    return ReadFile("RUN.LOG");
  }
  std::string Commands() { return ReadFile("COMMANDS.LOG"); }

  RunContext run_;
  testing::ScreenCapture screen_;
};

}  // namespace hpw
