// Outbound folders as mail systems leave them, which must never stop a run
// or make every later run do the same work again: bundles truncated to
// nothing once sent, many bundles, a bundle of many messages, two host files
// that DOS sees as one, and a run that fails after it has re-packed bundles.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "e2e_support.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// Letters that compress badly, so that a cut near the end of an archive
// falls inside the last member's data.
std::string Letters(size_t size) {
  std::string letters;
  unsigned state = 4;
  while (letters.size() < size) {
    state = state * 1103515245u + 12345u;
    letters.push_back(static_cast<char>('a' + (state >> 16) % 26));
  }
  return letters;
}

size_t CommandsNaming(const std::vector<std::string>& commands, const std::string& name) {
  return std::count_if(commands.begin(), commands.end(),
                       [&name](const std::string& c) { return c.find(name) != std::string::npos; });
}

class OrdinaryFoldersTest : public E2eTest {};

TEST_F(OrdinaryFoldersTest, EmptyBundlesAreLeftAloneAndEveryRunCompletes) {
  // Top level: one of 0 bytes and one of 3; a zip holding a message and a
  // nested bundle of 0 bytes; an ARC beside them.
  WriteFile("MAILOUT/B0EMPT00.101", "");
  WriteFile("MAILOUT/G0SHRT00.101", "PK\x03");
  const std::string stage = Host("STAGE");
  fs::create_directories(stage);
  WriteFile("STAGE/B0NEST01.101", "");
  WriteFile("STAGE/MSG00001.TXT", Message("Ann", "Bert", ""));
  Shell("cd " + ShellQuoted(stage) + " && zip -q -X " + ShellQuoted(Host("MAILOUT/B0OUT300.101")) +
        " MSG00001.TXT B0NEST01.101");
  MakeArc("MAILOUT/G0ARC400.101", {{"MSG00002.TXT", Message("Carl", "Dora", "")}});

  RecordCommands();
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    ProgramResult run = Hopward();
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(Occurrences(run.Out, "\nB0EMPT00.101 - empty, left alone\n"), 1u) << run.Out;
    EXPECT_EQ(Occurrences(run.Out, "\nG0SHRT00.101 - empty, left alone\n"), 1u) << run.Out;
    EXPECT_EQ(ReadFile("MAILOUT/B0EMPT00.101"), "");
    EXPECT_EQ(ReadFile("MAILOUT/G0SHRT00.101"), "PK\x03");
    EXPECT_FALSE(Exists("MAILOUT/x"));
    if (run_number == 1) {
      EXPECT_TRUE(Contains(run.Out, "\n   B0NEST01.101 - empty, left alone\n")) << run.Out;
      const std::string st = HourStampOf(run.Out);
      EXPECT_EQ(ZipMember("MAILOUT/B0OUT300.101", "MSG00001.TXT"),
                Message("Ann", "Bert", "*/* 101/205" + st + " 101/300"));
      EXPECT_EQ(ArcMember("MAILOUT/G0ARC400.101", "MSG00002.TXT"),
                Message("Carl", "Dora", "*/* 101/205" + st + " 101/400"));
    } else {
      EXPECT_TRUE(Contains(run.Out, "\nB0OUT300.101 - no change since last run\n")) << run.Out;
      EXPECT_TRUE(Contains(run.Out, "\nG0ARC400.101 - no change since last run\n")) << run.Out;
    }
    // The nested one stays in its bundle as it was.
    EXPECT_EQ(ZipNames("MAILOUT/B0OUT300.101"),
              (std::vector<std::string>{"MSG00001.TXT", "B0NEST01.101"}));
    EXPECT_EQ(ZipMember("MAILOUT/B0OUT300.101", "B0NEST01.101"), "");
  }
  // No archiver was run for an empty bundle; the nested one was erased from
  // the work folder like any file that is not packed back.
  const std::vector<std::string> commands = RecordedCommands();
  EXPECT_EQ(CommandsNaming(commands, "B0EMPT00.101"), 0u);
  EXPECT_EQ(CommandsNaming(commands, "G0SHRT00.101"), 0u);
  EXPECT_EQ(CommandsNaming(commands, "B0NEST01.101"), 1u);
  EXPECT_NE(std::find(commands.begin(), commands.end(), "/c erase B0NEST01.101"), commands.end());
  // Nothing empty is recorded, neither at the top nor as a member.
  const std::string database = ReadFile("HOPWARD.DAT");
  EXPECT_FALSE(Contains(database, "B0EMPT00")) << database;
  EXPECT_FALSE(Contains(database, "G0SHRT00")) << database;
  EXPECT_FALSE(Contains(database, "B0NEST01")) << database;
  EXPECT_EQ(Occurrences(database, "\r\n"), 2u) << database;
}

TEST_F(OrdinaryFoldersTest, BundleTruncatedAfterTheListingIsLeftAloneToo) {
  // The mail program truncates B0AAA300.101 while the run extracts the
  // bundle handled before it (the names are handled in reverse order).
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  MakeZip("MAILOUT/B0ZZZ300.101", {{"MSG00002.TXT", Message("Carl", "Dora", "")}});
  comspec_ = ComspecScript("TRUNC.SH", "case \"$1\" in *pkunzip*B0ZZZ300*) : > " +
                                           Host("MAILOUT/B0AAA300.101") + ";; esac");
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Out, "\nB0AAA300.101 - empty, left alone\n")) << run.Out;
  EXPECT_EQ(ReadFile("MAILOUT/B0AAA300.101"), "");
  EXPECT_NE(ZipMember("MAILOUT/B0ZZZ300.101", "MSG00002.TXT"), Message("Carl", "Dora", ""));
  // Found empty in the next listing, it is forgotten.
  ProgramResult next = Hopward();
  ASSERT_EQ(next.ExitStatus, 0) << next.Out << next.Err;
  EXPECT_TRUE(Contains(next.Out, "\nB0AAA300.101 - empty, left alone\n")) << next.Out;
  EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300")) << ReadFile("HOPWARD.DAT");
}

TEST_F(OrdinaryFoldersTest, SixHundredBundlesRunTwiceAndTheSecondFindsNoChange) {
  // The bundles hold a message without an origin line, so a run extracts
  // each but re-packs none: the database and the name list are what count.
  MakeZip("ONE.ZIP", {{"MSG00001.TXT", "From: Ann\r\nTo: Bert\r\nno origin line\r\n"}});
  constexpr int kBundles = 600;
  for (int i = 0; i < kBundles; ++i) {
    fs::copy_file(Host("ONE.ZIP"), Host("MAILOUT/B0" + std::to_string(100000 + i) + ".101"));
  }
  ProgramResult first = Hopward();
  ASSERT_EQ(first.ExitStatus, 0) << first.Out;
  EXPECT_TRUE(Contains(first.Out, "600 PKUNZIPs,  0 PKZIPs"))
      << first.Out.substr(first.Out.size() - 400);

  ProgramResult second = Hopward();
  ASSERT_EQ(second.ExitStatus, 0) << second.Out;
  EXPECT_EQ(Occurrences(second.Out, " - no change since last run\n"),
            static_cast<size_t>(kBundles));
  EXPECT_TRUE(Contains(second.Out, "0 PKUNZIPs,  0 PKZIPs"))
      << second.Out.substr(second.Out.size() - 400);
  EXPECT_EQ(Occurrences(ReadFile("HOPWARD.DAT"), "\r\n"), static_cast<size_t>(kBundles));

  // The budget still holds: set small through the setting for tests, the
  // same database stops the run with error 203 before any bundle is
  // touched, and the database is kept.
  const std::string database = ReadFile("HOPWARD.DAT");
  ProgramResult small = Hopward({}, {{"HPW_TEST_HEAP_BUDGET", "32768"}});
  EXPECT_EQ(small.ExitStatus, 203) << small.Out;
  EXPECT_TRUE(LastLine(small.Out).rfind("Runtime error 203 at ", 0) == 0) << small.Out;
  EXPECT_EQ(ReadFile("HOPWARD.DAT"), database);
}

TEST_F(OrdinaryFoldersTest, BundleOfFifteenHundredMessagesRunsTwice) {
  constexpr int kMessages = 1500;
  Files members;
  for (int i = 0; i < kMessages; ++i) {
    members.emplace_back(std::string("M").append(std::to_string(1000000 + i)).append(".TXT"),
                         Message("Ann" + std::to_string(i), "Bert", ""));
  }
  MakeZip("MAILOUT/B0BIG300.101", members);
  ProgramResult first = Hopward();
  ASSERT_EQ(first.ExitStatus, 0) << first.Out;
  const std::string st = HourStampOf(first.Out);
  EXPECT_TRUE(Contains(first.Out, "\n1500 Messages,  1500 Started Route"))
      << first.Out.substr(first.Out.size() - 400);
  EXPECT_EQ(ZipNames("MAILOUT/B0BIG300.101").size(), static_cast<size_t>(kMessages));
  for (int i : {0, 749, kMessages - 1}) {
    EXPECT_EQ(ZipMember("MAILOUT/B0BIG300.101", members[i].first),
              Message("Ann" + std::to_string(i), "Bert", "*/* 101/205" + st + " 101/300"));
  }
  ProgramResult second = Hopward();
  ASSERT_EQ(second.ExitStatus, 0) << second.Out;
  EXPECT_TRUE(Contains(second.Out, "\nB0BIG300.101 - no change since last run\n")) << second.Out;
}

TEST_F(OrdinaryFoldersTest, HostFileHiddenByASameDosNameIsReportedEachRun) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  MakeZip("MAILOUT/b0aaa300.101", {{"MSG00002.TXT", Message("Carl", "Dora", "")}});
  MakeZip("MAILOUT/B0BBB300.101", {{"MSG00003.TXT", Message("Emil", "Fay", "")}});
  const std::string hidden = ReadFile("MAILOUT/b0aaa300.101");
  const std::string warning =
      "\nb0aaa300.101 - not seen, B0AAA300.101 has the same DOS name; rename it!\n";
  std::string first_stamp;
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    ProgramResult run = Hopward();
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    if (run_number == 1) first_stamp = HourStampOf(run.Out);
    EXPECT_EQ(Occurrences(run.Out, warning), 1u) << run.Out;
    EXPECT_EQ(Occurrences(ReadFile("HOPWARD.LOG"), "b0aaa300.101 - not seen"),
              static_cast<size_t>(run_number));
    EXPECT_EQ(ReadFile("MAILOUT/b0aaa300.101"), hidden);
  }
  EXPECT_EQ(ZipNames("MAILOUT/B0AAA300.101"), (std::vector<std::string>{"MSG00001.TXT"}));
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"),
            Message("Ann", "Bert", "*/* 101/205" + first_stamp + " 101/300"));
  // One name, no warning.
  fs::remove(Host("MAILOUT/b0aaa300.101"));
  EXPECT_FALSE(Contains(Hopward().Out, "not seen"));
}

TEST_F(OrdinaryFoldersTest, RunThatFailsAfterRepackingKeepsItsTextAndTheErrorInTheLog) {
  // Handled in the reverse of the name order: the two good bundles are
  // re-packed first, then the cut-off ARC stops the run with error 5: its
  // archiver will not rewrite it, and its work folder, in which the
  // interpreter left a folder of its own, cannot be removed.
  MakeZip("MAILOUT/B0ZZZ300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  MakeArc("MAILOUT/G0YYY400.101", {{"MSG00002.TXT", Message("Carl", "Dora", "")}});
  MakeArc("CUT.ARC", {{"MSG00003.TXT", Message("Emil", "Fay", "")},
                      {"MSG00004.TXT", Message("Gus", "Hal", "", Letters(6000))}});
  const std::string cut = ReadFile("CUT.ARC");
  WriteFile("MAILOUT/B0AAA000.101", cut.substr(0, cut.size() - 40));
  const std::string hpwcmd = bin_ + "/hpwcmd \"$1\"";
  comspec_ = ComspecScript(
      "STUCK.SH", "case \"$1\" in *B0AAA000*) " + hpwcmd + "; s=$?; mkdir STUCK; exit $s;; esac");

  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 5) << run.Out << run.Err;
  const std::string st = HourStampOf(run.Out);
  EXPECT_EQ(ZipMember("MAILOUT/B0ZZZ300.101", "MSG00001.TXT"),
            Message("Ann", "Bert", "*/* 101/205" + st + " 101/300"));
  const std::string log = ReadFile("HOPWARD.LOG");
  EXPECT_TRUE(Contains(log, "Tolvane's Hopwarden #204 - run at ")) << log;
  EXPECT_TRUE(Contains(log,
                       "\r\nB0ZZZ300.101 1 members, 1 extracted\r\n"
                       "   MSG00001.TXT Ann -> Bert - starting Route\r\n"
                       "   Route: */* 101/205" +
                           st + " 101/300\r\n"))
      << log;
  EXPECT_TRUE(Contains(log, "\r\nG0YYY400.101 ")) << log;
  EXPECT_TRUE(Contains(log, "\r\nB0AAA000.101 2 members, 1 extracted; last member cut off\r\n"))
      << log;
  // The report line of standard output ends the log, on a line of its own.
  const std::string last = LastLine(run.Out);
  ASSERT_TRUE(last.rfind("Runtime error 005 at walk/", 0) == 0) << run.Out;
  const std::string error_line = last.substr(0, last.find('\n'));
  EXPECT_EQ(log.substr(log.size() - error_line.size() - 4), "\r\n" + error_line + "\r\n") << log;
  // Nothing else on the error path changed: no database was saved.
  EXPECT_FALSE(Exists("HOPWARD.DAT"));
}

}  // namespace
}  // namespace hpw::e2e
