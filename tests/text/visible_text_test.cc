/*
 * Checks how text is made fit to show: control bytes become \xNN escapes, and code page 437 bytes
 * become UTF-8. The upper 128 bytes are compared with the output of the host's iconv, so that test
 * needs a shell and a writable /tmp.
 */
#include "text/visible_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/program_run.h"

namespace hpw {
namespace {

TEST(ShownTextTest, ControlBytesAreWrittenOut) {
  struct Case {
    std::string In;
    std::string Out;
  };
  const Case cases[] = {
      {"Ann Harbour", "Ann Harbour"},
      {"", ""},
      {"\x1b[2J", "\\x1B[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\r\n\x1f\x7f", "\\x09\\x0D\\x0A\\x1F\\x7F"},
      {"M\x81ller \x9b", "M\x81ller \x9b"},  // bytes 128-255 stay for the log
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.In), c.Out) << c.In;
    // Text changes exactly when it holds a control byte, which keeps both functions agreed on
    // which bytes those are.
    EXPECT_EQ(HasControlBytes(c.In), c.In != c.Out) << c.In;
  }
}

// The table against the host's own converter.
TEST(Cp437Test, EveryUpperByteAsIconvHasIt) {
  std::string bytes;
  // The counter is an int so that it can reach 256 and end the loop.
  for (int byte = 128; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
  std::string ours;
  AppendCp437AsUtf8(bytes, &ours);

  char name[] = "/tmp/hpwcXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  const hpw::testing::ProgramResult iconv =
      hpw::testing::RunShell("iconv -f CP437 -t UTF-8 " + std::string(name));
  ASSERT_EQ(iconv.ExitStatus, 0) << iconv.Err;
  const std::string& theirs = iconv.Out;
  unlink(name);
  EXPECT_EQ(ours, theirs);
}

TEST(Cp437Test, LowerHalfPassesUnchanged) {
  std::string out;
  AppendCp437AsUtf8("K\\x1B~", &out);
  EXPECT_EQ(out, "K\\x1B~");
  EXPECT_EQ(Cp437Character(0x81), U'\u00FC');
  EXPECT_EQ(Cp437Character(0xE1), U'\u00DF');
}

}  // namespace
}  // namespace hpw
