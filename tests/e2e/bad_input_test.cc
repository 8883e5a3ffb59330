// Whole runs over outbound folders that hold bad input: binary and huge
// messages, damaged bundles, hostile member names, a database edited by
// hand, a log that cannot be opened, read-only and unreadable bundles. What
// matters each time is that no message is lost or altered beyond its Route
// line, and that the run either goes on or stops with a clear report.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "e2e_support.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

// Bytes that look like nothing a mail system writes: every byte value, CRs
// and LFs alone and in pairs, 0xE4 at line starts, a 0x1A now and then.
std::string BinaryBytes(size_t size, unsigned seed) {
  std::string bytes;
  unsigned state = seed;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(state >> 16));
  }
  return bytes;
}

// Letters that compress badly, so that a cut through a member's data is
// a cut and not the loss of a few trailing bytes.
std::string Letters(size_t size, unsigned seed) {
  std::string letters = BinaryBytes(size, seed);
  for (char& c : letters) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  return letters;
}

// Inserts the Route line the run writes for a message without one.
std::string WithNewRoute(const std::string& message, const std::string& stamp,
                         const std::string& dest) {
  std::string routed = message;
  size_t origin = routed.find(".ORIGIN:");
  routed.insert(origin, "  Route: */* 101/205" + stamp + " " + dest + "\r\n");
  return routed;
}

class BadInputTest : public E2eTest {
 protected:
  // A bundle that must be traced whatever else the folder holds: proof that
  // the run went on past the bad input.
  void MakeWitnessBundle() {
    MakeZip("MAILOUT/B0WWW300.101", {{"MSG00001.TXT", Message("Wit", "Ness", "")}});
  }
  void ExpectWitnessTraced(const std::string& stamp) {
    EXPECT_EQ(ZipMember("MAILOUT/B0WWW300.101", "MSG00001.TXT"),
              Message("Wit", "Ness", "*/* 101/205" + stamp + " 101/300"));
  }
  void ExpectNoWorkFolder() {
    EXPECT_FALSE(Exists("MAILOUT/x"));
    EXPECT_FALSE(Exists("MAILOUT/X"));
  }
};

TEST_F(BadInputTest, BinaryMessagesKeepTheirBytes) {
  // Binary without an origin line is never rewritten; with one, every byte
  // but the new Route line stays: NULs, bare LFs, 0xE4 in mid-line.
  const std::string binary = BinaryBytes(20000, 7);
  using namespace std::string_literals;
  const std::string odd_text =
      "From: Ann\r\nTo: Bert\r\nNUL\0byte\nbare LF\r\nin mid-line: a\xE4\r\n\0\r\n"
      ".ORIGIN: Odd (1/1)\r\n"s;
  MakeZip("MAILOUT/B0BIN300.101", {{"MSG0BIN1.TXT", binary}, {"MSG0ODD1.TXT", odd_text}});
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  const std::string st = HourStampOf(run.Out);
  EXPECT_EQ(ZipMember("MAILOUT/B0BIN300.101", "MSG0BIN1.TXT"), binary);
  EXPECT_EQ(ZipMember("MAILOUT/B0BIN300.101", "MSG0ODD1.TXT"),
            WithNewRoute(odd_text, st, "101/300"));
  ExpectNoWorkFolder();
}

TEST_F(BadInputTest, TextAfterAnEndOfFileMarkIsNotPartOfTheMessage) {
  // DOS text ends at the first 0x1A: what follows it is not read, so a
  // message that is rewritten ends there.
  const std::string text = Message("Ann", "Bert", "");
  MakeArc("MAILOUT/G0EOF300.101", {{"MSG0EOF1.TXT", text + "\x1A" + "padding after the end"}});
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_EQ(ArcMember("MAILOUT/G0EOF300.101", "MSG0EOF1.TXT"),
            WithNewRoute(text, HourStampOf(run.Out), "101/300"));
}

TEST_F(BadInputTest, LinesOfMegabytesAreCopiedWhole) {
  const std::string huge_line(3 << 20, 'x');
  const std::string text = Message("Ann", "Bert", "", huge_line);
  MakeZip("MAILOUT/B0BIG300.101", {{"MSG0BIG1.TXT", text}});
  MakeArc("MAILOUT/G0BIG300.101", {{"MSG0BIG2.TXT", text}});
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  const std::string routed = WithNewRoute(text, HourStampOf(run.Out), "101/300");
  EXPECT_EQ(ZipMember("MAILOUT/B0BIG300.101", "MSG0BIG1.TXT"), routed);
  EXPECT_EQ(ArcMember("MAILOUT/G0BIG300.101", "MSG0BIG2.TXT"), routed);
}

TEST_F(BadInputTest, DamagedBundlesAreLeftAsTheyAreAndTheRunGoesOn) {
  Files members = {{"MSG00001.TXT", Message("Ann", "Bert", "")},
                   {"MSG00002.TXT", Message("Carl", "Dora", "", Letters(6000, 4))}};
  MakeZip("GOOD.ZIP", members);
  MakeArc("GOOD.ARC", members);
  const std::string zip = ReadFile("GOOD.ZIP");
  const std::string arc = ReadFile("GOOD.ARC");
  struct Case {
    const char* name;
    std::string bytes;
    const char* summary;  // what the bundle's report line says
    // 1 when the bundle is left alone for the sysop; 0 when what could be
    // extracted was handled and the rest stays in the bundle as it is.
    int status;
  };
  const Case cases[] = {
      {"B0ZCUT00.101", zip.substr(0, zip.size() / 2), "B0ZCUT00.101 not a zip archive", 1},
      {"B0ZRND00.101", "PK\x03\x04" + BinaryBytes(3000, 1), "B0ZRND00.101 not a zip archive", 1},
      {"G0ACUT00.101", arc.substr(0, arc.size() - 40),
       "G0ACUT00.101 2 members, 1 extracted; last member cut off", 1},
      {"G0ARND00.101", "\x1A\x08" + BinaryBytes(3000, 2),
       "G0ARND00.101 1 members, 0 extracted; last member cut off", 0},
      {"G0NOARC0.101", "no archive at all, only text", "G0NOARC0.101 not an ARC archive", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Host("MAILOUT"));
    fs::create_directory(Host("MAILOUT"));
    WriteFile(std::string("MAILOUT/") + c.name, c.bytes);
    MakeWitnessBundle();
    ProgramResult run = Hopward();
    EXPECT_TRUE(Contains(run.Out, c.summary)) << run.Out;
    EXPECT_EQ(ReadFile(std::string("MAILOUT/") + c.name), c.bytes);
    if (std::string(c.name) == "G0ACUT00.101") {
      // The first message is extracted and traced, but the archiver will
      // not re-pack an archive whose last member is cut off: the bundle is
      // left as it is and not recorded, so every run tries it again until
      // it is mended or taken away. Nothing of it is lost.
      EXPECT_TRUE(Contains(run.Out, "G0ACUT00.101 - could not be re-packed, left as it is"))
          << run.Out;
      EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), "G0ACUT00.101")) << ReadFile("HOPWARD.DAT");
    }
    ASSERT_EQ(run.ExitStatus, c.status) << run.Out << run.Err;
    ExpectWitnessTraced(HourStampOf(run.Out));
    ExpectNoWorkFolder();
  }
}

TEST_F(BadInputTest, MemberFailingItsCheckStaysInTheBundleAsItWas) {
  Files members = {{"MSG00001.TXT", Message("Ann", "Bert", "", std::string(4000, 'a'))},
                   {"MSG00002.TXT", Message("Carl", "Dora", "")}};
  MakeZip("MAILOUT/B0CRC300.101", members, "-0");
  std::string bytes = ReadFile("MAILOUT/B0CRC300.101");
  size_t body = bytes.find(std::string(100, 'a'));
  ASSERT_NE(body, std::string::npos);
  bytes[body] = 'Z';  // stored data no longer matches its CRC
  WriteFile("MAILOUT/B0CRC300.101", bytes);
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Out, "B0CRC300.101 2 members, 1 extracted")) << run.Out;
  // The damaged member is carried over byte for byte, damage and all.
  EXPECT_TRUE(Contains(ReadFile("MAILOUT/B0CRC300.101"), bytes.substr(body, 4000)));
  EXPECT_EQ(ZipMember("MAILOUT/B0CRC300.101", "MSG00002.TXT"),
            Message("Carl", "Dora", "*/* 101/205" + HourStampOf(run.Out) + " 101/300"));
}

TEST_F(BadInputTest, MembersNamedWithFoldersAreTakenByTheirFileName) {
  // Info-ZIP stores the names as given, "../" parts included.
  Shell("mkdir -p " + ShellQuoted(Host("A/B")) + " && cd " + ShellQuoted(Host("A/B")) +
        " && printf 'From: Ann\\r\\nTo: Bert\\r\\n.ORIGIN: x\\r\\n' > ../../MSG00001.TXT"
        " && zip -q ../../MAILOUT/B0DIR300.101 ../../MSG00001.TXT && rm ../../MSG00001.TXT");
  ASSERT_EQ(ZipNames("MAILOUT/B0DIR300.101"), std::vector<std::string>{"../../MSG00001.TXT"});
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_FALSE(Exists("MSG00001.TXT"));
  EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / "MSG00001.TXT"));
  EXPECT_EQ(ZipNames("MAILOUT/B0DIR300.101"), std::vector<std::string>{"MSG00001.TXT"});
  EXPECT_EQ(ZipMember("MAILOUT/B0DIR300.101", "MSG00001.TXT"),
            "From: Ann\r\nTo: Bert\r\n  Route: */* 101/205" + HourStampOf(run.Out) +
                " 101/300\r\n.ORIGIN: x\r\n");
}

TEST_F(BadInputTest, DatabaseEditedByHand) {
  MakeWitnessBundle();
  WriteFile("HOPWARD.DAT",
            "   B0ORPHAN.101\r\n\r\nnot a bundle line at all\r\n" + BinaryBytes(200, 3) +
                "\r\nB0WWW300.101 notasize -\r\nB0HUGE00.101 99999999999999999999 -5\r\n");
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  ExpectWitnessTraced(HourStampOf(run.Out));
  // Only the bundle that is there is kept, with its true size.
  struct stat info;
  ASSERT_EQ(stat(Host("MAILOUT/B0WWW300.101").c_str(), &info), 0);
  std::string size = std::to_string(info.st_size);
  std::string database = ReadFile("HOPWARD.DAT");
  EXPECT_EQ(database.substr(0, 21),
            "B0WWW300.101 " + std::string(7 - size.size(), ' ') + size + " ")
      << database;
  EXPECT_EQ(std::count(database.begin(), database.end(), '\n'), 1) << database;
  EXPECT_TRUE(Contains(Hopward().Out, "B0WWW300.101 - no change since last run"));
}

TEST_F(BadInputTest, DatabaseTooBigForTheHeapStopsBeforeAnyWork) {
  // The budget is set small through the setting for tests: 1100 entries of
  // 64 bytes do not fit in 32 KB.
  MakeWitnessBundle();
  std::string database;
  for (int i = 0; i < 1100; ++i)
    database += "B0N" + std::to_string(10000 + i) + ".101     100 200\r\n";
  WriteFile("HOPWARD.DAT", database);
  const std::string bundle = ReadFile("MAILOUT/B0WWW300.101");
  ProgramResult run = Hopward({}, {{"HPW_TEST_HEAP_BUDGET", "32768"}});
  EXPECT_EQ(run.ExitStatus, 203) << run.Out;
  EXPECT_TRUE(LastLine(run.Out).rfind("Runtime error 203 at db/", 0) == 0) << run.Out;
  EXPECT_EQ(ReadFile("HOPWARD.DAT"), database);
  EXPECT_EQ(ReadFile("MAILOUT/B0WWW300.101"), bundle);
  EXPECT_FALSE(Exists("HOPWARD.LOG"));

  // The real budget holds them: the run completes and forgets the 1100
  // bundles that are not there.
  ProgramResult full = Hopward();
  ASSERT_EQ(full.ExitStatus, 0) << full.Out << full.Err;
  ExpectWitnessTraced(HourStampOf(full.Out));
  const std::string kept = ReadFile("HOPWARD.DAT");
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1) << kept;
}

TEST_F(BadInputTest, LogThatCannotBeOpenedStopsBeforeAnyWork) {
  MakeWitnessBundle();
  const std::string bundle = ReadFile("MAILOUT/B0WWW300.101");
  WriteFile("LOGS/HOPWARD.LOG", "earlier runs\r\n");
  chmod(Host("LOGS/HOPWARD.LOG").c_str(), 0444);
  struct Case {
    const char* hpwlog;
    int status;
  };
  for (const Case& c : {Case{"C:\\NOSUCH", 3}, Case{"C:\\LOGS", 5}}) {
    SCOPED_TRACE(c.hpwlog);
    ProgramResult run = Hopward({}, {{"HPWLOG", c.hpwlog}});
    EXPECT_EQ(run.ExitStatus, c.status) << run.Out;
    EXPECT_FALSE(Contains(run.Out, "Hopwarden")) << run.Out;
    EXPECT_EQ(ReadFile("MAILOUT/B0WWW300.101"), bundle);
    EXPECT_FALSE(Exists("HOPWARD.DAT"));
  }
  EXPECT_EQ(ReadFile("LOGS/HOPWARD.LOG"), "earlier runs\r\n");
}

TEST_F(BadInputTest, ReadOnlyBundleIsRepackedAndStaysReadOnly) {
  MakeWitnessBundle();
  chmod(Host("MAILOUT/B0WWW300.101").c_str(), 0444);
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  ExpectWitnessTraced(HourStampOf(run.Out));
  struct stat info;
  ASSERT_EQ(stat(Host("MAILOUT/B0WWW300.101").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  ExpectNoWorkFolder();
}

TEST_F(BadInputTest, UnreadableBundleIsLeftAloneAndTheRunGoesOn) {
  if (const std::string why = WhyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  MakeWitnessBundle();
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bob", "")}});
  const std::string bundle = ReadFile("MAILOUT/B0WWW300.101");
  chmod(Host("MAILOUT/B0WWW300.101").c_str(), 0600);
  Shell("chown -R nobody " + ShellQuoted(root_) + " && chown root " +
        ShellQuoted(Host("MAILOUT/B0WWW300.101")));
  ProgramResult run = HopwardAsNobody();
  EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Out, "B0WWW300.101 - cannot be read (access denied), left alone"))
      << run.Out;
  EXPECT_EQ(ReadFile("MAILOUT/B0WWW300.101"), bundle);
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"),
            Message("Ann", "Bob", "*/* 101/205" + HourStampOf(run.Out) + " 101/300"));
  EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), "B0WWW300.101")) << ReadFile("HOPWARD.DAT");
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300.101")) << ReadFile("HOPWARD.DAT");
  ExpectNoWorkFolder();
  Shell("chown -R root " + ShellQuoted(root_));
}

TEST_F(BadInputTest, ScreenWhoseReaderHasGoneStopsTheRunWithAWriteError) {
  MakeWitnessBundle();
  const std::string bundle = ReadFile("MAILOUT/B0WWW300.101");
  int screen[2];
  ASSERT_EQ(pipe(screen), 0);
  close(screen[0]);
  // The screen is standard output; standard error, which gets the words of
  // the stop, goes to a file.
  const std::string err_path = Host("ERR.TXT");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, screen[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = bin_ + "/hopward";
  std::string drive = "DOSDRIVE_C=" + root_;
  std::string comspec = "COMSPEC=" + comspec_;
  char* argv[] = {program.data(), nullptr};
  char* envp[] = {drive.data(), comspec.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp), 0);
  close(screen[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(ReadFile("ERR.TXT"),
            "hopward: cannot write the report to the screen (standard output): write error\n");
  EXPECT_EQ(ReadFile("MAILOUT/B0WWW300.101"), bundle);
  EXPECT_FALSE(Exists("HOPWARD.DAT"));
}

}  // namespace
}  // namespace hpw::e2e
