// A bundle whose bytes the host cannot read (an I/O error, injected with
// strace on that one file) is not an empty bundle: it is neither reported
// nor recorded as one, and once the device reads again the next run routes
// its messages.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "e2e_support.h"

namespace hpw::e2e {
namespace {

using ReadFaultTest = E2eTest;

TEST_F(ReadFaultTest, AnUnreadableBundleIsNoEmptyOneAndALaterRunRoutesIt) {
  if (RunProgram({"/bin/sh", "-c", "strace -qq -o /dev/null true"}, {.Folder = "/"}).ExitStatus !=
      0) {
    GTEST_SKIP() << "needs strace, allowed to trace";
  }
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bob", "")}});
  MakeZip("MAILOUT/B0WWW300.101", {{"MSG00001.TXT", Message("Wit", "Ness", "")}});
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(Host("MAILOUT/B0AAA300.101").c_str(), resolved), nullptr);
  const std::string bundle = ReadFile("MAILOUT/B0AAA300.101");

  // Every read of that one file, by hopward and by the programs it starts,
  // fails as a failing disk fails.
  ProgramResult faulted =
      RunProgram({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", resolved, "-e",
                  "trace=read", "-e", "inject=read:error=EIO", bin_ + "/hopward"},
                 {.Folder = root_, .Env = HopwardEnvironment(root_, comspec_)});
  EXPECT_FALSE(Contains(faulted.Out, "empty")) << faulted.Out << faulted.Err;
  // The one bundle is left alone for the sysop, and the run goes on.
  EXPECT_EQ(faulted.ExitStatus, 1) << faulted.Out << faulted.Err;
  EXPECT_TRUE(Contains(faulted.Out, "B0AAA300.101 - cannot be read (an I/O error), left alone"))
      << faulted.Out;
  EXPECT_EQ(ZipMember("MAILOUT/B0WWW300.101", "MSG00001.TXT"),
            Message("Wit", "Ness", "*/* 101/205" + HourStampOf(faulted.Out) + " 101/300"));
  EXPECT_TRUE(Contains(faulted.Out + faulted.Err, "B0AAA300.101")) << faulted.Out << faulted.Err;
  EXPECT_EQ(ReadFile("MAILOUT/B0AAA300.101"), bundle);
  EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300.101"))
      << "recorded although never read:\n"
      << ReadFile("HOPWARD.DAT");

  ProgramResult resumed = Hopward();
  ASSERT_EQ(resumed.ExitStatus, 0) << resumed.Out << resumed.Err;
  EXPECT_FALSE(Contains(resumed.Out, "B0AAA300.101 - no change since last run")) << resumed.Out;
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"),
            Message("Ann", "Bob", "*/* 101/205" + HourStampOf(resumed.Out) + " 101/300"));
}

}  // namespace
}  // namespace hpw::e2e
