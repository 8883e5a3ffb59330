// What a live Linux host does to a run that a single-tasking machine never
// did: a second run at the same time, links in the outbound folder, an
// archiver that runs out of room or memory half-way, bundles that belong to
// the mail system's own user, and a drive folder given relative.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1 and an empty text 0.
// A result of 1 for a one-line message therefore also shows that the line was ended.
int NewlineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The tests share the drive folder root_ and name files relative to it. A test that loops over
// several cases has to empty MAILOUT and remove HOPWARD.DAT itself before each one.
class LiveSystemTest : public E2eTest {
 protected:
  ProgramResult RunWith(const std::string& comspec,
                        std::map<std::string, std::string> env = {}) const {
    std::map<std::string, std::string> full = HopwardEnvironment(root_, comspec);
    // The caller's values go in last, so they replace the usual ones under the same key, as
    // DOSDRIVE_C does in the relative folder test.
    for (const auto& [key, value] : env) full[key] = value;
    return RunProgram({bin_ + "/hopward"}, {.Folder = root_, .Env = full});
  }

  void MakeZipBundle(const std::string& name = "B0AAA300.101") const {
    MakeZip("MAILOUT/" + name, {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  }

  // Polls up to 2000 times, 5 ms apart, so it gives up after about ten seconds. The false it then
  // returns lets the caller fail with a message instead of hanging.
  bool WaitFor(const std::string& relative) const {
    for (int i = 0; i < 2000; ++i) {
      if (Exists(relative)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(LiveSystemTest, SecondRunTouchesNothingAndExits75WhileTheFirstHoldsTheFolder) {
  MakeZipBundle();
  // The first run stops at its first command until GO appears.
  const std::string pausing = ComspecScript(
      "PAUSE.SH", "if [ ! -e " + ShellQuoted(Host("PAUSED")) + " ]; then echo $PPID > " +
                      ShellQuoted(Host("PAUSED.NEW")) + "; mv " + ShellQuoted(Host("PAUSED.NEW")) +
                      " " + ShellQuoted(Host("PAUSED")) + "\n  while [ ! -e " +
                      ShellQuoted(Host("GO")) + " ]; do sleep 0.01; done\nfi");
  // Written by the thread below, so it may be read only after first_run.join().
  ProgramResult first;
  std::thread first_run([&] { first = RunWith(pausing); });
  // The script writes PAUSED.NEW and then renames it, so once PAUSED is seen its process number is
  // complete. From here until GO appears the first run stands still in the middle of its work.
  ASSERT_TRUE(WaitFor("PAUSED"));
  const std::string first_pid = ReadFile("PAUSED").substr(0, ReadFile("PAUSED").find('\n'));
  // Taken while the first run is paused. The finished log must still begin with exactly this text,
  // which fails if the second run empties the log or writes at its front.
  const std::string log_before = ReadFile("HOPWARD.LOG");

  // The second run must be over before GO is written; otherwise the first could finish and let go
  // of the folder, and there would be no clash to test.
  ProgramResult second = RunWith(comspec_);
  WriteFile("GO", "");
  first_run.join();

  EXPECT_EQ(second.ExitStatus, 75) << second.Out << second.Err;
  EXPECT_EQ(NewlineCount(second.Err), 1) << second.Err;
  EXPECT_TRUE(Contains(second.Err, "C:\\MAILOUT (" + Host("MAILOUT") + ")")) << second.Err;
  EXPECT_TRUE(Contains(second.Err, "(process " + first_pid + ")")) << second.Err;
  EXPECT_EQ(second.Out, "");
  ASSERT_EQ(first.ExitStatus, 0) << first.Out << first.Err;
  // Only the first run's block is in the log; its work folder was left to it.
  const std::string log = ReadFile("HOPWARD.LOG");
  // rfind with position 0 looks only at the start, so this is a test for a prefix.
  EXPECT_EQ(log.rfind(log_before, 0), 0u);
  EXPECT_FALSE(Contains(log, "Tidied up")) << log;
  EXPECT_EQ(log.find("Hopwarden"), log.rfind("Hopwarden")) << "one banner only: " << log;
  EXPECT_EQ(WithStampsMarked(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"), kOwnHop,
                             {HourStampOf(first.Out)}),
            Routed("Ann", "Bert"));
}

TEST_F(LiveSystemTest, ARunKilledHoldingTheLockDoesNotBlockTheNextOne) {
  MakeZipBundle();
  // $PPID is the hopward process that started the script. SIGKILL cannot be caught, so hopward
  // gets no chance to clean up or release anything itself.
  const std::string killing = ComspecScript("KILL.SH", "kill -KILL $PPID; exit 0");
  ProgramResult killed = RunWith(killing);
  // Death by a signal is reported the way a shell does it, as 128 plus the signal number: 128 + 9
  // = 137.
  ASSERT_EQ(killed.ExitStatus, 128 + SIGKILL);
  ASSERT_TRUE(Exists("MAILOUT/X")) << "the killed run should have left its work folder";
  ProgramResult next = RunWith(comspec_);
  ASSERT_EQ(next.ExitStatus, 0) << next.Out << next.Err;
  EXPECT_TRUE(Contains(next.Out, "Tidied up HPW work files")) << next.Out;
  EXPECT_FALSE(Exists("MAILOUT/X"));
}

struct WorkDirLinkCase {
  const char* Label;
  bool Absolute;  // to the drive's root itself, else to ../KEEP
};

TEST_F(LiveSystemTest, ALinkNamedXIsRemovedAndWhatItPointsToIsLeftAlone) {
  for (const WorkDirLinkCase& c : {WorkDirLinkCase{"relative, to a sibling folder", false},
                                   WorkDirLinkCase{"absolute, to the drive's root", true}}) {
    SCOPED_TRACE(c.Label);
    fs::remove_all(Host("MAILOUT"));
    fs::create_directories(Host("MAILOUT"));
    // Without this the second case could find the bundle of the first recorded under the same name
    // and pass over it as unchanged.
    fs::remove(Host("HOPWARD.DAT"));
    WriteFile("KEEP/PRECIOUS.TXT", "keep me");
    WriteFile("KEEP/M0000001.TXT", "keep me too");
    MakeZipBundle();
    // A relative link is resolved from the folder it lies in, so ../KEEP seen from MAILOUT is KEEP
    // in the drive's root. The absolute link leads to the root itself, where clearing the folder
    // through the link would delete SCHEDULE.BBS and MAILOUT too.
    ASSERT_EQ(symlink(c.Absolute ? root_.c_str() : "../KEEP", Host("MAILOUT/x").c_str()), 0);
    ProgramResult run = RunWith(comspec_);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_TRUE(
        Contains(run.Out, "Removed the link x from \\MAILOUT; what it points to is left alone"))
        << run.Out;
    EXPECT_FALSE(Contains(run.Out, "Tidied up")) << run.Out;
    EXPECT_FALSE(Exists("MAILOUT/x"));
    EXPECT_EQ(ReadFile("KEEP/PRECIOUS.TXT"), "keep me");
    EXPECT_EQ(ReadFile("KEEP/M0000001.TXT"), "keep me too");
    EXPECT_EQ(ReadFile("SCHEDULE.BBS"), "NET=101\r\nNODE=205\r\n");
    EXPECT_EQ(WithStampsMarked(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"), kOwnHop,
                               {HourStampOf(run.Out)}),
              Routed("Ann", "Bert"));
    ProgramResult again = RunWith(comspec_);
    EXPECT_EQ(again.ExitStatus, 0) << again.Out << again.Err;
  }
}

TEST_F(LiveSystemTest, ABundleThatIsALinkIsLeftAloneAndNotRecorded) {
  fs::create_directories(Host("STORE"));
  MakeZip("STORE/B0LNK300.101", {{"MSG00002.TXT", Message("Carl", "Dora", "")}});
  const std::string stored = ReadFile("STORE/B0LNK300.101");
  ASSERT_EQ(symlink("../STORE/B0LNK300.101", Host("MAILOUT/B0LNK300.101").c_str()), 0);
  MakeZipBundle();
  ProgramResult run = RunWith(comspec_);
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Out, "B0LNK300.101 - a symbolic link, left alone")) << run.Out;
  struct stat info;
  // lstat looks at the link itself where stat would follow it. A re-pack that put a new archive in
  // the link's place would leave a regular file here.
  ASSERT_EQ(lstat(Host("MAILOUT/B0LNK300.101").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile("STORE/B0LNK300.101"), stored);
  EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), "B0LNK300.101")) << ReadFile("HOPWARD.DAT");
  // The ordinary bundle beside the link is still handled, so the link is skipped without ending
  // the run.
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300.101")) << ReadFile("HOPWARD.DAT");
}

// Lines of text that fill the given number of bytes.
std::string LongBody(size_t bytes) {
  std::string body;
  // Whole lines are added until the size is reached, so the text may run over by part of a line.
  // The first line has 27 bytes: asking for 30 gives two lines, 54 bytes.
  for (int line = 0; body.size() < bytes; ++line)
    body += "Line " + std::to_string(line) + " of a long message.\r\n";
  return body;
}

struct FailingExtractorCase {
  const char* Label;
  bool Zip;
  const char* Limit;  // shell lines that limit the extractor alone
  // Must be larger than the limit. Shells count ulimit -f in blocks of 512 or 1024 bytes, so 128
  // blocks are 65536 or 131072 bytes, and 300 * 1024 = 307200 exceeds both.
  size_t BodyBytes;
};

TEST_F(LiveSystemTest, AnExtractorThatDidNotFinishLeavesTheBundleUnrecorded) {
  // A file size limit fails the write of the big member, as a full disk
  // would; the small one is written. (A memory limit no longer ends
  // either extractor: both stream a member, whatever its size; the ARC
  // tool tests run pkxarc and pkarc under one.)
  const FailingExtractorCase cases[] = {
      {"zip, file size limit", true, "ulimit -f 128", 300 * 1024},
      {"ARC, file size limit", false, "ulimit -f 128", 300 * 1024},
  };
  for (const FailingExtractorCase& c : cases) {
    SCOPED_TRACE(c.Label);
    fs::remove_all(Host("MAILOUT"));
    fs::create_directories(Host("MAILOUT"));
    fs::remove(Host("HOPWARD.DAT"));
    const std::string bundle = c.Zip ? "B0BIG300.101" : "G0BIG300.101";
    const Files members = {{"MSG00001.TXT", Message("Ann", "Bert", "")},
                           {"MSG00002.TXT", Message("Carl", "Dora", "", LongBody(c.BodyBytes))}};
    if (c.Zip) {
      MakeZip("MAILOUT/" + bundle, members);
    } else {
      MakeArc("MAILOUT/" + bundle, members);
    }
    const std::string before = ReadFile("MAILOUT/" + bundle);
    // Only the two extract commands match the case, so re-packing is never limited. Going over the
    // limit normally kills a process with SIGXFSZ; an ignored signal stays ignored in the programs
    // the shell starts, so the extractor sees a failed write instead, as on a full disk.
    const std::string limited =
        ComspecScript("LIMIT.SH", "case \"$1\" in \"/c pkunzip\"*|\"/c pkxarc\"*) trap '' XFSZ; " +
                                      std::string(c.Limit) + ";; esac");
    // The second round is the real proof: had the first recorded the bundle, this one would report
    // no change instead of trying again.
    for (int run_number = 1; run_number <= 2; ++run_number) {
      ProgramResult run = RunWith(limited);
      ASSERT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
      // Every run tries it again: it was never recorded as handled.
      EXPECT_TRUE(Contains(run.Out, bundle + " - not extracted completely, left as it is"))
          << run.Out;
      EXPECT_FALSE(Contains(run.Out, "no change since last run")) << run.Out;
      // Compared inside EXPECT_TRUE so that a failure does not print two whole archives.
      EXPECT_TRUE(ReadFile("MAILOUT/" + bundle) == before) << "the bundle must be left as it was";
      EXPECT_FALSE(Exists("MAILOUT/X"));
      EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), bundle)) << ReadFile("HOPWARD.DAT");
    }
    // With the limit gone, the same untouched bundle must go through, so the failed runs have not
    // spoiled it for later.
    ProgramResult freed = RunWith(comspec_);
    ASSERT_EQ(freed.ExitStatus, 0) << freed.Out << freed.Err;
    const std::string routed =
        WithStampsMarked(c.Zip ? ZipMember("MAILOUT/" + bundle, "MSG00001.TXT")
                               : ArcMember("MAILOUT/" + bundle, "MSG00001.TXT"),
                         kOwnHop, {HourStampOf(freed.Out)});
    EXPECT_EQ(routed, Routed("Ann", "Bert"));
    EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"), bundle));
  }
}

// Re-packing puts a new file in the old one's place, and a file made by root belongs to root
// unless its owner and mode are carried over. The mail system's user could then lose access to its
// own bundles.
TEST_F(LiveSystemTest, ARunAsRootKeepsTheMailUsersOwnershipOfEveryBundle) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the bundles to another user";
  MakeZipBundle();
  MakeArc("MAILOUT/G0BBB300.101", {{"MSG00003.TXT", Message("Ede", "Fritz", "")}});
  for (const char* name : {"MAILOUT/B0AAA300.101", "MAILOUT/G0BBB300.101"}) {
    ASSERT_EQ(chown(Host(name).c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(Host(name).c_str(), 0640), 0);
  }
  ProgramResult run = RunWith(comspec_);
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  for (const char* name : {"MAILOUT/B0AAA300.101", "MAILOUT/G0BBB300.101"}) {
    SCOPED_TRACE(name);
    struct stat info;
    ASSERT_EQ(stat(Host(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
  // Shows that the bundle really was re-packed; an untouched file would keep its owner anyway.
  EXPECT_EQ(WithStampsMarked(ArcMember("MAILOUT/G0BBB300.101", "MSG00003.TXT"), kOwnHop,
                             {HourStampOf(run.Out)}),
            Routed("Ede", "Fritz"));
}

TEST_F(LiveSystemTest, ARelativeDriveFolderNamesTheSameFolderForEveryArchiver) {
  // The last part of the path: for a root_ of /tmp/abc it is abc, and ../abc seen from /tmp/abc is
  // that same folder.
  const std::string last = root_.substr(root_.rfind('/') + 1);
  for (const std::string& relative : {std::string("."), std::string("./"), "../" + last}) {
    SCOPED_TRACE(relative);
    fs::remove_all(Host("MAILOUT"));
    fs::create_directories(Host("MAILOUT"));
    fs::remove(Host("HOPWARD.DAT"));
    MakeZipBundle();
    MakeArc("MAILOUT/G0BBB300.101", {{"MSG00003.TXT", Message("Ede", "Fritz", "")}});
    // The run starts in root_, so all three spellings mean root_ there. A program started in
    // another folder would resolve them differently, which is why both a ZIP and an ARC bundle
    // have to come out routed.
    ProgramResult run = RunWith(comspec_, {{"DOSDRIVE_C", relative}});
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_FALSE(Contains(run.Out, "left as it is")) << run.Out;
    EXPECT_EQ(WithStampsMarked(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"), kOwnHop,
                               {HourStampOf(run.Out)}),
              Routed("Ann", "Bert"));
    EXPECT_EQ(WithStampsMarked(ArcMember("MAILOUT/G0BBB300.101", "MSG00003.TXT"), kOwnHop,
                               {HourStampOf(run.Out)}),
              Routed("Ede", "Fritz"));
    EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300.101"));
  }
}

}  // namespace
}  // namespace hpw::e2e
