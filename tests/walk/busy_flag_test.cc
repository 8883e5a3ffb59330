/*
 * Tests the flag files by which this program and a mailer keep off each other's nodes. They start
 * with the name made from a destination, go on to taking, refusing, moving and releasing a flag
 * directly, and end with whole walks over a folder of bundles. Held flags are listed in
 * run_.BusyFlags, so a check often compares the answer in the struct, the length of that list and
 * the files in the flag folder. Replaced file operations, planned faults and the environment
 * variable act on the whole process, so they have to be undone before the next test.
 */
#include "walk/busy_flag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "db/bundle_record.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "platform/heap_budget.h"
#include "walk/walk_folder.h"
#include "walk_fixture.h"

namespace hpw {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* Destination;
  const char* Stem;  // nullptr: no net and node in it
};

TEST(BusyFlagNameTest, NetAndNodeAsFourAndFourLowerCaseHexDigits) {
  // 101 is hex 65 and 300 is hex 12c, which padded to four digits each give 0065012c. The numbers
  // are read as decimal even with leading zeros: 010 gives 000a, where octal would give 0008.
  // 65535 is the largest value the 16-bit net can hold, so 65536 is refused rather than wrapped to
  // 0.
  const NameCase cases[] = {
      {"101/300", "0065012c"}, {"0/0", "00000000"},     {"999/999", "03e703e7"},
      {"2/5020", "0002139c"},  {"65535/1", "ffff0001"}, {"001/010", "0001000a"},
      {"65536/1", nullptr},    {"1A1/300", nullptr},    {"101/", nullptr},
      {"/300", nullptr},       {"101/30 ", nullptr},    {"101300", nullptr},
      {"-1/300", nullptr},     {"101/+30", nullptr},
  };
  for (const NameCase& c : cases) {
    uint16_t net = 0;
    uint16_t node = 0;
    const bool parsed = ParseNetNode(c.Destination, &net, &node);
    EXPECT_EQ(parsed, c.Stem != nullptr) << c.Destination;
    // The second half of the condition keeps a null Stem out of the string comparison when a
    // destination that should be refused is parsed after all; the check above has already reported
    // that.
    if (parsed && c.Stem != nullptr) {
      EXPECT_EQ(BusyFlagStem(net, node), c.Stem) << c.Destination;
    }
  }
}

class BusyFlagTest : public WalkFixture {
 protected:
  void SetUp() override {
    WalkFixture::SetUp();
    MakeFolder("OUTB");
    busy_dir_ = Host("OUTB");
  }
  // The real file operations come back and the faults are cleared first, so that releasing the
  // flags acts on the real files. The release comes before the temporary drive is taken down,
  // while the flag folder still exists.
  void TearDown() override {
    InstallFileOps(nullptr);
    ClearFaults();
    ReleaseAllBusyFlags(run_.BusyFlags);
    // The environment belongs to the process, so a value left set would reach the tests that run
    // after this one.
    unsetenv(kBusyDirVariable);
    WalkFixture::TearDown();
  }
  // Lists every entry, not just flags, so a stray file left by a failed attempt shows up as well.
  // A directory iterator gives no fixed order, hence the sort.
  std::vector<std::string> FlagFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(busy_dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Pid() const { return std::to_string(getpid()) + "\n"; }

  std::string busy_dir_;
};

TEST_F(BusyFlagTest, HeldFlagHoldsTheProcessIdUntilReleased) {
  // 101/300 gives the stem 0065012c, the name looked for below.
  BusyFlag flag = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/300");
  ASSERT_EQ(flag.Answer, BusyAnswer::kHeld);
  EXPECT_EQ(ReadFile("OUTB/0065012c.bsy"), Pid());
  EXPECT_EQ(run_.BusyFlags.size(), 1u);
  ReleaseBusyFlag(flag);
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{});
  EXPECT_EQ(run_.BusyFlags.size(), 0u);
  // Releasing also resets the struct. That is what makes the second release, and the one when the
  // struct goes out of scope, do nothing.
  EXPECT_EQ(flag.Answer, BusyAnswer::kNotAsked);
  ReleaseBusyFlag(flag);  // a second release does nothing
  // A folder given with a slash at the end, and a flag that goes with its
  // struct.
  {
    // The slash already there is not doubled: the path checked below has a single one before
    // 00010002.bsy.
    BusyFlag scoped = TakeBusyFlag(run_.BusyFlags, busy_dir_ + "/", "1/2");
    ASSERT_EQ(scoped.Answer, BusyAnswer::kHeld);
    EXPECT_EQ(scoped.HostPath, busy_dir_ + "/00010002.bsy");
    // The move hands over the duty to remove the file. The source has to fall back to kNotAsked,
    // or both structs would release the same flag at the end of the block.
    BusyFlag moved = std::move(scoped);
    EXPECT_EQ(scoped.Answer, BusyAnswer::kNotAsked);
    EXPECT_EQ(FlagFolder(), std::vector<std::string>{"00010002.bsy"});
  }
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{});
}

TEST_F(BusyFlagTest, NothingLookedAtOrMadeWithoutAFolder) {
  WriteFile("OUTB/0065012c.bsy", "4242\n");
  FileOps counting = PosixFileOps();
  // Static, because a lambda that captures nothing is needed to convert to the plain function
  // pointers in FileOps. It is set to 0 separately, since a static keeps its value if the test is
  // repeated in one process.
  static int calls;
  calls = 0;
  counting.LinkStat = [](const char* path, HostFileInfo* info) {
    ++calls;
    return PosixFileOps().LinkStat(path, info);
  };
  counting.CreateNew = [](const char* path, bool owner_only, int* handle) {
    ++calls;
    return PosixFileOps().CreateNew(path, owner_only, handle);
  };
  InstallFileOps(&counting);
  // An empty folder name means that no flags are used. The mailer's flag written above is for this
  // very node, so looking at it would have led to a refusal instead of kNotAsked.
  BusyFlag flag = TakeBusyFlag(run_.BusyFlags, "", "101/300");
  InstallFileOps(nullptr);
  EXPECT_EQ(flag.Answer, BusyAnswer::kNotAsked);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(run_.BusyFlags.size(), 0u);
}

// The mailer's flags, or anything in their place, keep the bundle waiting;
// what stands there stays exactly as it is.
TEST_F(BusyFlagTest, MailerFlagsRefuseAndStayUntouched) {
  struct Case {
    const char* Entry;
    bool AsLink;  // a symbolic link to a file elsewhere
  };
  // The .bsy and the .csy flag each refuse on their own, and so does a symbolic link under the
  // flag's name, whatever it points to.
  const Case cases[] = {{"0065012c.bsy", false}, {"0065012c.csy", false}, {"0065012c.bsy", true}};
  for (const Case& c : cases) {
    fs::remove_all(busy_dir_);
    MakeFolder("OUTB");
    WriteFile("ELSEWHERE", "9999\n");
    if (c.AsLink) {
      fs::create_symlink(Host("ELSEWHERE"), Host(std::string("OUTB/") + c.Entry));
    } else {
      WriteFile(std::string("OUTB/") + c.Entry, "4242\n");
    }
    {
      // The inner block makes the refused struct go out of scope before the folder is looked at,
      // so the checks after it also cover what its destruction does to the mailer's file.
      BusyFlag flag = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/300");
      EXPECT_EQ(flag.Answer, BusyAnswer::kMailerBusy) << c.Entry;
      EXPECT_EQ(run_.BusyFlags.size(), 0u) << c.Entry;
    }
    EXPECT_EQ(FlagFolder(), std::vector<std::string>{c.Entry});
    // Reading through the link gives the content of ELSEWHERE, so 9999 here shows that the link
    // still leads there and that nothing was written through it.
    EXPECT_EQ(ReadFile(std::string("OUTB/") + c.Entry), c.AsLink ? "9999\n" : "4242\n");
    EXPECT_EQ(ReadFile("ELSEWHERE"), "9999\n");
  }
  // Another node's flags are no hindrance.
  BusyFlag other = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/301");
  // 301 is hex 12d, so this flag is 0065012d.bsy and does not meet the 0065012c.bsy link still
  // standing from the last round.
  EXPECT_EQ(other.Answer, BusyAnswer::kHeld);
}

// The mailer begins its call (its .csy flag) just as the .bsy flag is made:
// the flag is given back at once and the bundle waits.
TEST_F(BusyFlagTest, CallBegunWhileTheFlagIsMadeGivesItBack) {
  static std::string call_flag;
  call_flag = busy_dir_ + "/0065012c.csy";
  FileOps racing = PosixFileOps();
  // The .csy file appears after the .bsy file is made but before CreateNew returns. A look taken
  // before making the flag cannot see it, so the expected answer depends on a second look
  // afterwards.
  racing.CreateNew = [](const char* path, bool owner_only, int* handle) {
    const int error = PosixFileOps().CreateNew(path, owner_only, handle);
    int call = -1;
    EXPECT_EQ(PosixFileOps().CreateNew(call_flag.c_str(), false, &call), kDosOk);
    PosixFileOps().Close(call);
    return error;
  };
  InstallFileOps(&racing);
  BusyFlag flag = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/300");
  InstallFileOps(nullptr);
  EXPECT_EQ(flag.Answer, BusyAnswer::kMailerBusy);
  // Just the mailer's file remains: the .bsy made a moment earlier has been removed again.
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{"0065012c.csy"});
  EXPECT_EQ(run_.BusyFlags.size(), 0u);
}

TEST_F(BusyFlagTest, FlagThatCannotBeMadeLeavesNothingBehind) {
  struct Case {
    const char* What;
    std::string Folder;
    FileOpKind FaultKind;
    int FaultError;
    int Expected;
  };
  // kOpKindCount marks a row without a planned fault. The relative folder is refused although the
  // drive has an OUTB. In the last row the file is already made when writing the process id fails,
  // so it has to be removed again for the folder to be empty.
  const Case cases[] = {
      {"missing folder", busy_dir_ + "/NONE", kOpKindCount, 0, kDosPathNotFound},
      {"relative folder", "OUTB", kOpKindCount, 0, kDosPathNotFound},
      {"create refused", busy_dir_, kOpCreateNew, kDosAccessDenied, kDosAccessDenied},
      {"pid not written", busy_dir_, kOpWrite, kDosWriteError, kDosWriteError},
  };
  for (const Case& c : cases) {
    if (c.FaultKind != kOpKindCount) InjectFault(c.FaultKind, 1, c.FaultError);
    BusyFlag flag = TakeBusyFlag(run_.BusyFlags, c.Folder, "101/300");
    // Cleared in each round, so that a fault that did not strike cannot hit the next one.
    ClearFaults();
    EXPECT_EQ(flag.Answer, BusyAnswer::kCannotMake) << c.What;
    EXPECT_EQ(flag.Error, c.Expected) << c.What;
    EXPECT_EQ(FlagFolder(), std::vector<std::string>{}) << c.What;
    EXPECT_EQ(run_.BusyFlags.size(), 0u) << c.What;
  }
  // 1A1 is not a decimal number, so there is no name to make a flag under. This has an answer of
  // its own, apart from a flag that could not be made.
  BusyFlag no_node = TakeBusyFlag(run_.BusyFlags, busy_dir_, "1A1/300");
  EXPECT_EQ(no_node.Answer, BusyAnswer::kNoNode);
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{});
}

// A flag another program took for stale, removed and made anew is not
// this process's to remove, on any way out.
TEST_F(BusyFlagTest, OnlyTheFlagAsMadeIsRemoved) {
  // One flag for each way out: the first is released through its struct, the second through the
  // list.
  BusyFlag released = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/300");
  BusyFlag released_all = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/301");
  ASSERT_EQ(released.Answer, BusyAnswer::kHeld);
  ASSERT_EQ(released_all.Answer, BusyAnswer::kHeld);
  for (const char* name : {"OUTB/0065012c.bsy", "OUTB/0065012d.bsy"}) {
    // The new file has the same name but is another file with other content, so the name alone
    // must not decide whether it is removed.
    fs::remove(Host(name));
    WriteFile(name, "4242\n");
  }
  ReleaseBusyFlag(released);
  ReleaseAllBusyFlags(run_.BusyFlags);
  EXPECT_EQ(run_.BusyFlags.size(), 0u);
  EXPECT_EQ(ReadFile("OUTB/0065012c.bsy"), "4242\n");
  EXPECT_EQ(ReadFile("OUTB/0065012d.bsy"), "4242\n");
}

TEST_F(BusyFlagTest, ReleaseAllRemovesEveryHeldFlagOnce) {
  BusyFlag first = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/300");
  BusyFlag second = TakeBusyFlag(run_.BusyFlags, busy_dir_, "2/5020");
  // The order is that of the sorted names: 2/5020 gives 0002139c, which comes before 0065012c.
  ASSERT_EQ(FlagFolder(), (std::vector<std::string>{"0002139c.bsy", "0065012c.bsy"}));
  ReleaseAllBusyFlags(run_.BusyFlags);
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{});
  // The mailer takes the node's flag afterwards; the structs going later
  // leave it alone.
  WriteFile("OUTB/0065012c.bsy", "4242\n");
  // The struct was not passed to ReleaseAllBusyFlags, yet it must no longer act on its path: the
  // file there now is the mailer's.
  ReleaseBusyFlag(first);
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{"0065012c.bsy"});
}

// A flag a killed run left: marked as hopward's and holding the id of a
// process that is gone, it is taken back. A flag without the mark (the
// mailer's) or of a process that is still there stays.
TEST_F(BusyFlagTest, FlagOfAKilledRunIsTakenBack) {
  // The child leaves through _exit, which skips the exit handlers and buffered output it inherited
  // from the test. Until waitpid has collected it, its id would still count as that of an existing
  // process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);  // a process id no process has
  struct Case {
    const char* What;
    pid_t Owner;
    bool Marked;
    BusyAnswer Expected;
  };
  // The parent's id stands for a living process other than this one. Both signs are needed to take
  // a flag back: the mark without a dead owner, or a dead owner without the mark, leaves it in
  // place.
  const Case cases[] = {
      {"hopward's, process gone", child, true, BusyAnswer::kHeld},
      {"hopward's, process still there", getppid(), true, BusyAnswer::kMailerBusy},
      {"the mailer's, process gone", child, false, BusyAnswer::kMailerBusy},
  };
  const std::string path = busy_dir_ + "/0065012c.bsy";
  for (const Case& c : cases) {
    const std::string content = std::to_string(c.Owner) + "\n";
    WriteFile("OUTB/0065012c.bsy", content);
    // 9 is the length of the text "busy flag" without its closing null. The first row is a marked
    // one, so on a file system without such attributes the test is skipped before anything is
    // checked.
    if (c.Marked && setxattr(path.c_str(), "user.hopward", "busy flag", 9, 0) != 0) {
      GTEST_SKIP() << "the file system keeps no extended attributes here";
    }
    {
      BusyFlag flag = TakeBusyFlag(run_.BusyFlags, busy_dir_, "101/300");
      EXPECT_EQ(flag.Answer, c.Expected) << c.What;
      EXPECT_EQ(ReadFile("OUTB/0065012c.bsy"), c.Expected == BusyAnswer::kHeld ? Pid() : content)
          << c.What;
    }
    // In the first round the flag has gone with its struct and there is nothing left to remove,
    // which is no error. In the others this also drops the mark, which belongs to the file and not
    // to its content, so the unmarked row starts without it.
    fs::remove(path);
  }
}

// The walk: a bundle whose node the mailer is busy with is neither read nor
// recorded; otherwise the flag stands while the archivers run and is gone
// once the bundle is done with.
class BusyFlagWalkTest : public BusyFlagTest {
 protected:
  void SetUp() override {
    BusyFlagTest::SetUp();
    setenv(kBusyDirVariable, busy_dir_.c_str(), 1);
    // Each command tail, and whether the flag stood while it ran.
    testing::WriteScript(Host("FLAGREC.SH"), "if [ -e " + busy_dir_ +
                                                 "/0065012c.bsy ]; then f=held; else f=free; fi\n"
                                                 "printf '%s %s\\n' \"$f\" \"$1\" >> " +
                                                 Host("COMMANDS.LOG") +
                                                 "\ncase \"$1\" in\n"
                                                 "  \"/c erase \"*) rm -f -- \"${1#/c erase }\";;\n"
                                                 "  *'>txt') : > TXT;;\n"
                                                 "esac\n");
    // The script looks for 0065012c.bsy alone, so "held" means that a flag for 101/300 stood
    // during the command and says nothing of other nodes. A tail ending in >txt leaves an empty
    // TXT, an extractor's listing without content.
    run_.ComSpec = Host("FLAGREC.SH");
    // The name carries the destination 101/300: the extension is the net and the last three digits
    // before it are the node.
    WriteFile("MAILOUT/B0AAA300.101", std::string("PK\x03\x04", 4) + "not really a zip");
    EnterFolder("MAILOUT");
  }
  void TearDown() override {
    FreeRecords(run_.BundleList);
    run_.BundleList = nullptr;
    BusyFlagTest::TearDown();
  }
  // Members are freed by recursion, neighbours by the loop. Next is read before the record is
  // deleted, and the bytes counted for each record are given back to the heap budget.
  static void FreeRecords(BundleRecord* head) {
    while (head != nullptr) {
      FreeRecords(head->Members);
      BundleRecord* next = head->Next;
      delete head;
      HeapRelease(kBundleRecordHeapBytes);
      head = next;
    }
  }
};

TEST_F(BusyFlagWalkTest, BundleOfABusyNodeIsLeftForTheNextRun) {
  const std::string bytes = std::string("PK\x03\x04", 4) + "not really a zip";
  WriteFile("MAILOUT/B0CCC302.101", bytes);
  WriteFile("OUTB/0065012c.bsy", "4242\n");  // in a session with 101/300
  WriteFile("OUTB/0065012e.csy", "4242\n");  // calling 101/302
  WalkFolder(run_, nullptr);
  // No command at all was run, so the bundles were turned away before any extraction began.
  EXPECT_EQ(Commands(), "");
  EXPECT_FALSE(Exists("MAILOUT/x"));
  EXPECT_EQ(ReadFile("MAILOUT/B0AAA300.101"), bytes);
  EXPECT_EQ(ReadFile("MAILOUT/B0CCC302.101"), bytes);
  EXPECT_EQ(FlagFolder(), (std::vector<std::string>{"0065012c.bsy", "0065012e.csy"}));
  int records = 0;
  // Both bundles do have an entry in the list; not being recorded shows in SeenThisRun staying
  // false.
  for (BundleRecord* record = run_.BundleList; record != nullptr; record = record->Next) {
    ++records;
    EXPECT_FALSE(record->SeenThisRun) << record->Name.Str() << ": not recorded";
  }
  EXPECT_EQ(records, 2);
  EXPECT_EQ(run_.Counters.BundlesNeedingCare, 0) << "the mailer busy is nothing to act on";
  const std::string log = Log();
  EXPECT_NE(log.find("B0AAA300.101 - the mailer is busy with 101/300, left for the next run\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("B0CCC302.101 - the mailer is busy with 101/302, left for the next run\r\n"),
            std::string::npos)
      << log;
}

TEST_F(BusyFlagWalkTest, FlagStandsWhileTheArchiversRunAndGoesAfter) {
  // 101/301 has the flag 0065012d.bsy, which the script does not look for. Its bundle must
  // therefore be logged as "free"; "held" would mean that the other bundle's flag was still
  // standing.
  WriteFile("MAILOUT/B0BBB301.101", std::string("PK\x03\x04", 4) + "another one");
  WalkFolder(run_, nullptr);
  const std::string commands = Commands();
  EXPECT_NE(commands.find("held /c pkunzip ..\\B0AAA300.101"), std::string::npos) << commands;
  // The bundle for 101/301 is read under its own flag, not 101/300's.
  EXPECT_NE(commands.find("free /c pkunzip ..\\B0BBB301.101"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("held /c pkunzip ..\\B0BBB301.101"), std::string::npos) << commands;
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{});
  EXPECT_EQ(run_.BusyFlags.size(), 0u);
}

TEST_F(BusyFlagWalkTest, FlagThatCannotBeMadeLeavesTheBundleAlone) {
  setenv(kBusyDirVariable, (busy_dir_ + "/NONE").c_str(), 1);
  WalkFolder(run_, nullptr);
  EXPECT_EQ(Commands(), "");
  // Unlike a busy mailer, a flag folder that cannot be used does not pass by itself, so this
  // bundle is counted for the sysop.
  EXPECT_EQ(run_.Counters.BundlesNeedingCare, 1);
  EXPECT_EQ(Log(),
            "B0AAA300.101 - the mailer's busy flag 0065012c.bsy cannot be made in HPWBUSYDIR "
            "(path not found), left alone\r\n");
}

TEST_F(BusyFlagWalkTest, WithoutTheVariableTheWalkGoesAsEver) {
  unsetenv(kBusyDirVariable);
  WriteFile("OUTB/0065012c.bsy", "4242\n");
  // With the variable gone the walk does not ask about flags, so the bundle is read although a
  // flag for its node stands. "held" in the log comes from the mailer's own file, which must still
  // be there afterwards.
  WalkFolder(run_, nullptr);
  // The mailer's flag stood while the bundle was read all the same.
  EXPECT_NE(Commands().find("held /c pkunzip ..\\B0AAA300.101"), std::string::npos) << Commands();
  EXPECT_EQ(ReadFile("OUTB/0065012c.bsy"), "4242\n");
  EXPECT_EQ(FlagFolder(), std::vector<std::string>{"0065012c.bsy"});
}

}  // namespace
}  // namespace hpw
