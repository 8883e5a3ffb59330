// A work folder X on a temporary drive C:, with a run whose own address is
// 101/205, whose bundle goes to 101/300 and whose hour stamp is tu14. The
// report channel writes to C:\HOPWARD.LOG, read back by Report().
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "context/run_context.h"
#include "platform/dos_file.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "route/trace_message.h"
#include "support/dos_lines.h"
#include "support/temp_drive.h"

namespace hpw::testing {

inline std::string CountersText(const RunCounters& c) {
  std::string text;
  auto add = [&text](const char* name, int16_t value) {
    if (value != 0) text += std::string(name) + "=" + std::to_string(value) + " ";
  };
  add("Pkzip", c.PkzipCount);
  add("Pkunzip", c.PkunzipCount);
  add("Pkarc", c.PkarcCount);
  add("Pkxarc", c.PkxarcCount);
  add("Message", c.MessageCount);
  add("Left", c.LeftCount);
  add("Started", c.StartedCount);
  add("Added", c.AddedCount);
  add("Updated", c.UpdatedCount);
  add("UpdatedChanged", c.UpdatedChangedCount);
  add("UpdatedGaps", c.UpdatedGapsCount);
  add("TimeFormatted", c.TimeFormattedCount);
  add("Encrypted", c.EncryptedCount);
  add("PkzipScrambled", c.PkzipScrambledCount);
  add("PkarcScrambled", c.PkarcScrambledCount);
  return text;
}

class TraceTest : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("X");
    EnterFolder("X");
    AssignText(run_.LogFile, "C:\\HOPWARD.LOG");
    ASSERT_EQ(RewriteText(run_.LogFile), 0);
    run_.OwnNet = "101";
    run_.OwnNode = "205";
    run_.OwnNetNode = "101/205";
    run_.OwnNodeDotNet = "205.101";
    run_.DestNetNode = "101/300";
    run_.HourStamp = "tu14";
    run_.Indent = 3;
  }

  void TearDown() override {
    ClearFaults();
    if (run_.LogFile.Mode != kTextClosed) CloseText(run_.LogFile);
    TempDriveTest::TearDown();
  }

  // Writes the message into the work folder and traces it.
  bool Trace(const std::string& name, const std::string& bytes) {
    WriteFile("X/" + name, bytes);
    return TraceMessage(run_, String(name));
  }

  // Everything reported so far; ends the report channel.
  std::string Report() {
    EXPECT_EQ(CloseText(run_.LogFile), 0);
    return ReadFile("HOPWARD.LOG");
  }

  // The run-time error report goes to standard output; a death test only
  // sees standard error, so the child sends the one to the other.
  static void StdoutToStderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

  RunContext run_;
};

}  // namespace hpw::testing
