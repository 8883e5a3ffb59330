// pkarc and pkxarc hold a member a piece at a time: under an address-space
// limit far below a member's size they pack it and extract it again, byte
// for byte. One member is a single long line, most of it one run; the other
// is random and stored, so its data is written in a second pass over the
// file.
#include <gtest/gtest.h>

#include <string>

#include "identity_fixtures.h"
#include "program_fixture.h"

namespace hpw::arc::testing {
namespace {

constexpr const char* kLimit = "ulimit -v 8000; ";  // 8 MB

class BoundedMemoryTest : public ArcProgramTest {};

TEST_F(BoundedMemoryTest, MembersLargerThanTheLimitArePackedAndExtracted) {
  // Sanitizer builds reserve far more address space than this to start.
  if (RunShell(std::string(kLimit) + ProgramPath("pkxarc") + " --version").ExitStatus != 0)
    GTEST_SKIP() << "the programs cannot start under the limit in this build";
  const std::string line = std::string(15 << 20, 'x') + OneLine(1 << 20, 60);
  const std::string random = RandomBytes(3 << 20, 61);
  WriteFile("MAILOUT/X/LINE.TXT", line);
  WriteFile("MAILOUT/X/RANDOM.BIN", random);
  ProgramResult packed = Shell("MAILOUT", kLimit + ProgramPath("pkarc") + " -m G0.MO1 'x\\*.*'");
  ASSERT_EQ(packed.ExitStatus, 0) << packed.Out << packed.Err;
  EXPECT_FALSE(Exists("MAILOUT/X/LINE.TXT"));
  ProgramResult listed = Shell("MAILOUT", ProgramPath("pkxarc") + " -v G0.MO1");
  EXPECT_NE(listed.Out.find("LINE.TXT       16777216  Crunched"), std::string::npos) << listed.Out;
  EXPECT_NE(listed.Out.find("RANDOM.BIN      3145728  Stored"), std::string::npos) << listed.Out;
  ProgramResult extracted = Shell("MAILOUT/X", kLimit + ProgramPath("pkxarc") + " ../G0.MO1");
  ASSERT_EQ(extracted.ExitStatus, 0) << extracted.Out << extracted.Err;
  EXPECT_TRUE(ReadFile("MAILOUT/X/LINE.TXT") == line);
  EXPECT_TRUE(ReadFile("MAILOUT/X/RANDOM.BIN") == random);
}

}  // namespace
}  // namespace hpw::arc::testing
