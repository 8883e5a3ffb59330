// hopward killed (SIGKILL) at every command of a run, once just before the
// command and once just after it, or inside an archiver's re-pack together
// with that archiver, then run again to the end: every message is still
// there, traced exactly once, no work file is left, and the database fits
// the folder, just as after one run that was never broken off.
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "outbound_fixture.h"
#include "outbound_run_fixture.h"
#include "support/temp_drive.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

constexpr int kKilledStatus = 128 + 9;  // the status of a run ended by SIGKILL

enum class KillPoint { BeforeCommand, AfterCommand, InsideRepack };

struct KillCase {
  const char* Label;
  KillPoint Point;
  bool EarlierRun;  // the folder comes from a complete run, then changed
  // InsideRepack: the archiver of a re-pack is killed on entering the
  // When-th of these system calls, then hopward.
  const char* Syscalls = "";
  int When = 0;
};

void PrintTo(const KillCase& kill, std::ostream* out) { *out << kill.Label; }

class CrashSafetyTest : public OutboundRunTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  // A COMSPEC that counts its commands in COUNT (and writes their tails
  // into TAILS) and, at the k-th one, kills the hopward that started it:
  // before or after running the command, or after the archiver was killed
  // inside it, as a power cut would stop both; it writes the tail into
  // KILLED then. k 0 never kills.
  std::string KillScript(const std::string& drive, int k, const KillCase& kill) const {
    const std::string hpwcmd = bin_ + "/hpwcmd";
    std::string script = CountingComspecScript(hpwcmd, drive + "/COUNT", drive + "/TAILS", k) +
                         "if [ \"$(cat /proc/$PPID/comm)\" != hopward ]; then\n"
                         "  echo \"$PPID\" > " +
                         ShellQuoted(drive + "/NOTHPW") +
                         "\n"
                         "  exec " +
                         hpwcmd +
                         " \"$1\"\n"
                         "fi\n";
    if (kill.Point == KillPoint::AfterCommand) script += hpwcmd + " \"$1\"\n";
    if (kill.Point == KillPoint::InsideRepack) {
      const std::string calls = kill.Syscalls;
      script += "strace -f -qq -o /dev/null -e trace=" + calls + " -e inject=" + calls +
                ":signal=KILL:when=" + std::to_string(kill.When) + " " + hpwcmd +
                " \"$1\"\n"
                "[ $? = 137 ] || echo \"$1\" > " +
                ShellQuoted(drive + "/NOTKILLED") + "\n";
    }
    script += "printf '%s\\n' \"$1\" > " + ShellQuoted(drive + "/KILLED") +
              "\n"
              "kill -KILL $PPID\n";
    return hpw::testing::WriteScript(drive + "/KILL.SH", script);
  }
};

TEST_P(CrashSafetyTest, EveryKillPointThenAFullRunGivesTheUninterruptedResult) {
  const KillCase kill = GetParam();
  std::vector<std::string> stamps;
  TreeContents expected = ExpectedTree(kPieces);
  if (kill.EarlierRun) {
    expected = MakeOutboundAfterAnEarlierRun(&stamps);
    ASSERT_FALSE(HasFailure());
  } else {
    MakeOutbound(kBundles, kPieces);
  }

  // One run that is never broken off: it gives the expected result and the
  // number of commands a whole run has.
  const std::string whole = CopyOfDrive();
  ProgramResult uninterrupted = HopwardOn(whole, KillScript(whole, 0, kill));
  ASSERT_EQ(uninterrupted.ExitStatus, 0) << uninterrupted.Out << uninterrupted.Err;
  std::vector<std::string> whole_stamps = stamps;
  whole_stamps.push_back(HourStampOf(uninterrupted.Out));
  EXPECT_EQ(FaultsOf(whole, expected, whole_stamps), "");
  const int commands = std::stoi(hpw::testing::ReadHostFile(whole + "/COUNT"));
  const std::vector<std::string> tails =
      SplitHostLines(hpw::testing::ReadHostFile(whole + "/TAILS"));
  RemoveDrive(whole);
  ASSERT_GE(commands, kill.EarlierRun ? 8 : 20) << "the run should have used the archivers";
  ASSERT_EQ(tails.size(), static_cast<size_t>(commands));
  if (kill.Point == KillPoint::InsideRepack && !StraceMayTrace()) {
    GTEST_SKIP() << "needs strace, allowed to trace";
  }

  std::vector<std::string> failed;
  std::string first_failure;
  int repacks = 0;
  int archivers_killed = 0;
  for (int k = 1; k <= commands; ++k) {
    const bool repack =
        tails[k - 1].rfind("/c pkzip", 0) == 0 || tails[k - 1].rfind("/c pkarc", 0) == 0;
    if (kill.Point == KillPoint::InsideRepack && !repack) continue;
    repacks += repack;
    const std::string drive = CopyOfDrive();
    ProgramResult killed = HopwardOn(drive, KillScript(drive, k, kill));
    const std::string tail = hpw::testing::ReadHostFile(drive + "/KILLED");
    std::string faults;
    if (killed.ExitStatus != kKilledStatus || tail.empty()) {
      faults += "not killed: status " + std::to_string(killed.ExitStatus) + "\n" + killed.Out;
    }
    if (fs::exists(drive + "/NOTHPW")) faults += "the command's parent was not hopward\n";
    // A re-pack that moves one file back has no second deletion to stop at.
    if (kill.Point == KillPoint::InsideRepack && !fs::exists(drive + "/NOTKILLED"))
      ++archivers_killed;
    // The banner reaches the screen at once; without its stamp a run across
    // the hour would look like a wrong route.
    if (HourStampOf(killed.Out) == "?") faults += "the killed run showed no banner\n";
    // hopward dies only between commands, so no archiver is cut off while
    // it writes its temporary archive, unless the archiver is killed too.
    if (kill.Point != KillPoint::InsideRepack) faults += HalfWrittenArchives(drive + "/MAILOUT");
    ProgramResult resumed = HopwardOn(drive, comspec_);
    faults += FaultsAfterResumedRun(drive, expected, stamps, killed, resumed);
    // Every command runs while a work folder is open.
    if (resumed.ExitStatus == 0 &&
        resumed.Out.find("Tidied up HPW work files") == std::string::npos) {
      faults += "nothing tidied up\n";
    }
    if (!faults.empty()) {
      failed.push_back(std::to_string(k) + " (" + tail.substr(0, tail.find('\n')) + ")");
      if (first_failure.empty())
        first_failure = "kill at command " + failed.back() + ":\n" + faults;
    }
    RemoveDrive(drive);
  }
  if (kill.Point == KillPoint::InsideRepack) {
    // Three top-level bundles and the nested ones at indent 3 and 6; the
    // nested bundle without messages is erased, not re-packed.
    EXPECT_EQ(repacks, 5) << "the run should have re-packed every bundle that holds messages";
    EXPECT_GE(archivers_killed, 2) << "the archivers should have been killed inside their re-packs";
  }
  std::string list;
  for (const std::string& k : failed) list += "  " + k + "\n";
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << commands << " kill points failed:\n"
                              << list << first_failure;
}

INSTANTIATE_TEST_SUITE_P(
    , CrashSafetyTest,
    ::testing::Values(KillCase{"BeforeCommand", KillPoint::BeforeCommand, false},
                      KillCase{"AfterCommand", KillPoint::AfterCommand, false},
                      KillCase{"AfterCommandWithDatabase", KillPoint::AfterCommand, true},
                      // Inside a re-pack: the new archive written but not on
                      // disk, on disk but not in place, in place with no moved
                      // file deleted, and with one deleted.
                      KillCase{"InsideRepackWriting", KillPoint::InsideRepack, false, "fsync", 1},
                      KillCase{"InsideRepackBeforeRename", KillPoint::InsideRepack, false,
                               "rename,renameat,renameat2", 1},
                      KillCase{"InsideRepackBeforeDeleting", KillPoint::InsideRepack, false,
                               "unlink,unlinkat", 1},
                      KillCase{"InsideRepackWhileDeleting", KillPoint::InsideRepack, false,
                               "unlink,unlinkat", 2}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.Label); });

}  // namespace
}  // namespace hpw::e2e
