// The zip archivers run through hpwcmd with the very command tails the mail
// system uses: extract a bundle into the work folder X, change what is
// there, move it back.
#include <gtest/gtest.h>

#include "zip_test_support.h"

namespace hpw::testing {
namespace {

constexpr time_t kMailTime = 1700000000;

class ZipCommandsTest : public TempDriveTest {
 protected:
  // The tail travels as one argument, leaving the redirections and wildcards in it for hpwcmd to
  // interpret.
  ProgramResult Command(const std::string& tail) {
    return RunProgram({ProgramPath("hpwcmd"), tail});
  }
};

TEST_F(ZipCommandsTest, ExtractTraceAndRepackRoundTrip) {
  MakeFolder("SRC");
  MakeFolder("MAILOUT/X");
  for (const char* name : {"MSG1.TXT", "MSG2.TXT", "README.TXT"}) {
    // The fourth character's code serves as the message number: 49 for MSG1.TXT, 50 for MSG2.TXT,
    // 68 for README.TXT. That gives each member different text.
    WriteFileWithTime(Host(std::string("SRC/") + name), MessageText(name[3], 2500), kMailTime);
  }
  InfoZip(Host("SRC"), "", Host("MAILOUT/B0ABC.001"), {"MSG1.TXT", "MSG2.TXT", "README.TXT"});
  std::vector<MemberInfo> before = ReadMembers(Host("MAILOUT/B0ABC.001"));

  EnterFolder("MAILOUT/X");
  // README.TXT matches none of the three masks, hence 3 members but 2 extracted in the summary on
  // the fifth line.
  ProgramResult extract = Command("/c pkunzip ..\\B0ABC.001 M*.* B*.* G*.* >txt");
  ASSERT_EQ(extract.ExitStatus, 0) << extract.Err;
  std::vector<std::string> listing = ExpectDosLines(ReadFile("MAILOUT/X/TXT"));
  ASSERT_GE(listing.size(), 5u);
  EXPECT_EQ(Word(listing[4], 5) + " " + Word(listing[4], 6) + " " + Word(listing[4], 7) + " " +
                Word(listing[4], 8),
            "3 members, 2 extracted");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), ReadFile("SRC/MSG2.TXT"));

  WriteFileWithTime(Host("MAILOUT/X/MSG1.TXT"), "Route: 1/1 2/2\r\n", kMailTime);
  // Erasing MSG2.TXT and the listing leaves only MSG1.TXT to pack; otherwise TXT would become a
  // fourth member.
  EXPECT_EQ(Command("/c erase MSG2.TXT").ExitStatus, 0);
  EXPECT_EQ(Command("/c erase TXT").ExitStatus, 0);
  EnterFolder("MAILOUT");
  ProgramResult repack = Command("/c pkzip -m- B0ABC.001 x\\*.* >nul");
  ASSERT_EQ(repack.ExitStatus, 0) << repack.Err;
  EXPECT_EQ(repack.Out, "");
  EXPECT_FALSE(Exists("MAILOUT/X/MSG1.TXT"));

  std::vector<MemberInfo> after = ReadMembers(Host("MAILOUT/B0ABC.001"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].Name, "MSG1.TXT");
  // "Route: 1/1 2/2" is 14 characters, plus CR LF.
  EXPECT_EQ(after[0].Size, 16u);
  // MSG2.TXT and README.TXT were not in X, so their compressed bytes must be carried over
  // unchanged.
  for (size_t i : {1u, 2u}) EXPECT_EQ(after[i].Compressed, before[i].Compressed) << before[i].Name;
  EXPECT_EQ(RunShell("unzip -tq '" + Host("MAILOUT/B0ABC.001") + "'").ExitStatus, 0);
}

}  // namespace
}  // namespace hpw::testing
