/*
 * Tests how the listing written by an extractor is turned into report lines, counters and erase
 * commands. Each check writes a listing as TXT in the current folder, has CheckListing read it and
 * compares the whole log. The kind of archive decides which warnings count, and the depth decides
 * whether a damaged member is erased. The last tests leave the listing out or put a link in its
 * place, which ends the process unless the caller has asked to be told.
 */
#include "walk/check_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "handoff/archiver_handoff.h"
#include "platform/dos_error.h"
#include "walk_fixture.h"

namespace hpw {
namespace {

class CheckListingTest : public WalkFixture {
 protected:
  void SetUp() override {
    WalkFixture::SetUp();
    MakeFolder("X");
    EnterFolder("X");
  }
  // Log() closes the log, so every call opens and empties it again and a second call in one test
  // sees just its own lines. The counters and COMMANDS.LOG are not reset between calls. Indent
  // sets how far report lines are moved in; the depth worked out from it tells the top level, 0,
  // from a nested bundle.
  std::string Check(const std::string& listing, bool is_zip, int indent = 0) {
    WriteFile("X/TXT", listing);
    AssignText(run_.LogFile, "\\RUN.LOG");
    EXPECT_EQ(RewriteText(run_.LogFile), 0);
    run_.Indent = static_cast<int16_t>(indent);
    run_.Depth = static_cast<int16_t>(indent / kIndentStep);
    CheckListing(run_, is_zip);
    return Log();
  }
};

// The summary is on the fifth line, after two lines of banner and two empty ones. What follows the
// colon there is what goes to the report.
const char* const kZipHead =
    "PKUNZIP  hopward zip extractor\r\nCopyright (C) 2026 the hopward developers.\r\n\r\n\r\n"
    "Reading zip archive ..\\B0X.001: 3 members, 2 extracted\r\n";

TEST_F(CheckListingTest, ZipSummaryAndEncryptedMembers) {
  // MSG3.TXT has two blanks after "Skipping" and is not recognised: the warning has to match
  // exactly, so one member is reported and counted, not two.
  std::string log = Check(std::string(kZipHead) +
                              "  Extracting: MSG1.TXT\r\n"
                              "pkunzip: warning: Skipping encrypted member MSG2.TXT\r\n"
                              "pkunzip: warning: Skipping  encrypted member MSG3.TXT\r\n",
                          true);
  EXPECT_EQ(log, " 3 members, 2 extracted\r\n   MSG2.TXT - PKZIP scrambled");
  EXPECT_EQ(run_.Counters.PkzipScrambledCount, 1);
  EXPECT_EQ(Commands(), "");
}

// A summary is shown whole past 80 bytes; past a report line's 255 bytes it
// is cut at a blank, never inside a word.
TEST_F(CheckListingTest, LongSummariesAreNeverCutInsideAWord) {
  const std::string head =
      "PKUNZIP  hopward zip extractor\r\nCopyright\r\n\r\n\r\nReading zip archive "
      "..\\B0BBC300.101: ";
  const std::string gone = "incomplete, the bundle is gone: No such file or directory";
  // The summary line has 37 bytes up to and including the blank after the colon and 57 after it,
  // 94 in all, so a line buffer of 80 bytes would lose its end.
  EXPECT_EQ(Check(head + gone + "\r\n", true), " " + gone);
  std::string words;
  while (words.size() < 400) words += "wordy ";
  // The loop above stops at 67 words, 402 bytes. The log may hold 255 bytes and the blank before
  // the summary; the lower bound of 200 makes sure that the cut does not throw away much more than
  // it must.
  const std::string log = Check(head + words + "\r\n", true);
  ASSERT_LE(log.size(), 256u);
  EXPECT_GT(log.size(), 200u);
  EXPECT_EQ(log.substr(log.size() - 5), "wordy") << "ends with a whole word";
}

TEST_F(CheckListingTest, HeaderMovesToLineSixWhenLineTwoSaysVersion11) {
  std::string listing =
      "line one\r\nPKUNZIP (R) FAST! Extract Utility Version 1.1 03-15-90\r\nthree\r\nfour\r\n"
      "five is not the header here\r\nReading zip archive ..\\B0X.001: 1 members, 1 extracted\r\n";
  // Line five has no summary in this listing; the one reported stands on line six.
  EXPECT_EQ(Check(listing, true), " 1 members, 1 extracted");
}

TEST_F(CheckListingTest, ArcLineTwoIsNotExamined) {
  std::string listing =
      "one\r\nPKUNZIP (R) FAST! Extract Utility Version 1.1 03-15-90\r\n\r\n\r\n"
      "Reading archive ..\\G0X.001: 2 members, 2 extracted\r\nsix\r\n";
  // The same second line as in the test before, but the listing is read as an ARC one, so the
  // summary is still taken from line five.
  EXPECT_EQ(Check(listing, false), " 2 members, 2 extracted");
}

TEST_F(CheckListingTest, ShortListingAndShortHeader) {
  EXPECT_EQ(Check("one\r\ntwo\r\n", true), "");
  // There is a fifth line but no colon in it, so the blank that precedes a summary is written with
  // nothing after it.
  EXPECT_EQ(Check("1\r\n2\r\n3\r\n4\r\nReading zip archive\r\n", true), " ");
}

TEST_F(CheckListingTest, ArcCrcFailureErasedOnlyBelowTopAndOnlyForPlainNames) {
  std::string listing =
      "1\r\n2\r\n3\r\n4\r\nReading archive ..\\G0X.001: 3 members, 3 extracted\r\n"
      "pkxarc: warning: member MSG1.TXT fails CRC check\r\n"
      "pkxarc: warning: member ..\\*.* fails CRC check\r\n"
      "pkxarc: warning: member MSG3.TXT fails  CRC check\r\n";
  // Indent 3 puts the listing below the top level. Both members with an exact warning are reported
  // and counted, but ..\*.* is not erased: as a pattern it would reach the files of the folder
  // above. MSG3.TXT has a doubled blank and is passed over.
  std::string log = Check(listing, false, 3);
  EXPECT_EQ(log,
            " 3 members, 3 extracted\r\n"
            "            MSG1.TXT - PKARC scrambled\r\n"
            "            ..\\*.* - PKARC scrambled");
  EXPECT_EQ(run_.Counters.PkarcScrambledCount, 2);
  EXPECT_EQ(Commands(), "/c erase MSG1.TXT\n");
}

TEST_F(CheckListingTest, TopLevelCrcFailureIsNotErased) {
  std::string listing =
      "1\r\n2\r\n3\r\n4\r\nReading archive ..\\G0X.001: 1 members, 1 extracted\r\n"
      "pkxarc: warning: member MSG1.TXT fails CRC check\r\n";
  // At depth 0 the damaged member is reported and counted in the same way, but no erase command is
  // run.
  EXPECT_EQ(Check(listing, false, 0), " 1 members, 1 extracted\r\n   MSG1.TXT - PKARC scrambled");
  EXPECT_EQ(Commands(), "");
}

// The listings as the archivers write them, through the shared texts: the
// check finds the summary and the damaged members where the writers put them.
std::string WrittenListing(const char* const (&banner)[listing::kBannerLines],
                           const std::string& summary_line,
                           const std::vector<std::string>& member_lines) {
  // The banner comes in as a reference to an array of fixed length, so a banner with another
  // number of lines does not compile and the summary cannot slip to another line unnoticed.
  std::string text;
  for (const char* line : banner) text += std::string(line) + "\r\n";
  text += summary_line + "\r\n";
  for (const std::string& line : member_lines) text += line + "\r\n";
  return text;
}

TEST_F(CheckListingTest, ReadsWhatTheArchiversWrite) {
  // The CRC warning for MSG3.TXT is in a zip listing and is expected to leave no trace; that
  // warning counts for ARC listings.
  std::string zip = WrittenListing(
      listing::kPkunzipBanner, listing::ZipSummaryLine("..\\B0X.001", "3 members, 1 extracted"),
      {"  Extracting: MSG1.TXT",
       listing::WarningLine("pkunzip", listing::EncryptedWarning("MSG2.TXT")),
       listing::WarningLine("pkunzip", listing::CrcFailureWarning("MSG3.TXT"))});
  EXPECT_EQ(Check(zip, true), " 3 members, 1 extracted\r\n   MSG2.TXT - PKZIP scrambled");
  EXPECT_EQ(run_.Counters.PkzipScrambledCount, 1);

  // The warning stands before the member's "Extracting" line here and is found all the same.
  std::string arc = WrittenListing(
      listing::kPkxarcBanner, listing::ArcSummaryLine("..\\G0X.001", "2 members, 2 extracted"),
      {listing::WarningLine("pkxarc", listing::CrcFailureWarning("MSG1.TXT")),
       "  Extracting: MSG1.TXT"});
  EXPECT_EQ(Check(arc, false, 3),
            " 2 members, 2 extracted\r\n            MSG1.TXT - PKARC scrambled");
  EXPECT_EQ(run_.Counters.PkarcScrambledCount, 1);
  EXPECT_EQ(Commands(), "/c erase MSG1.TXT\n");
}

TEST_F(CheckListingTest, KelvoCopiesTheListing) {
  // With CopyListings set, the listing goes to the log as it is after a line break, and nothing is
  // picked out of it: the encrypted member is not counted.
  run_.CopyListings = true;
  std::string listing =
      std::string(kZipHead) + "pkunzip: warning: Skipping encrypted member MSG2.TXT\r\n";
  std::string log = Check(listing, true, 3);
  EXPECT_EQ(log, "\r\n" + std::string("PKUNZIP  hopward zip extractor\r\nCopyright (C) 2026 the "
                                      "hopward developers.\r\n\r\n\r\n"
                                      "Reading zip archive ..\\B0X.001: 3 members, 2 extracted\r\n"
                                      "pkunzip: warning: Skipping encrypted member MSG2.TXT\r\n"));
  EXPECT_EQ(run_.Counters.PkzipScrambledCount, 0);
}

using CheckListingDeathTest = CheckListingTest;

TEST_F(CheckListingDeathTest, MissingListingIsRuntimeError2) {
  // No Check() came before, so the folder has no TXT. The exit happens in a child process and the
  // test itself goes on.
  EXPECT_EXIT(CheckListing(run_, true), ::testing::ExitedWithCode(2), "");
}

// Where no caller takes a refused listing as an answer, the run stops with
// the true reason: a listing that is not there is the extractor's doing, a
// symbolic link in its place is named as a link refused.
TEST_F(CheckListingDeathTest, StopSaysWhyTheListingCouldNotBeRead) {
  MakeFolder("MAILOUT/X");
  EnterFolder("MAILOUT/X");
  // The whole of standard error, line by line.
  EXPECT_EXIT(CheckListing(run_, true), ::testing::ExitedWithCode(kDosFileNotFound),
              "^hopward: cannot open C:\\\\MAILOUT\\\\X\\\\txt [^\n]*: file not found\n"
              "hopward: the extractor wrote no listing: [^\n]*\n$");
  // What the link leads to is a proper listing, so following it would succeed. The refusal is due
  // to the link alone.
  WriteFile("ELSEWHERE", std::string(kZipHead));
  std::filesystem::create_symlink(Host("ELSEWHERE"), Host("MAILOUT/X/TXT"));
  EXPECT_EXIT(CheckListing(run_, true), ::testing::ExitedWithCode(kDosLinkRefused),
              "^hopward: cannot open C:\\\\MAILOUT\\\\X\\\\txt [^\n]*: a symbolic link "
              "refused\n"
              "hopward: a symbolic link stands in the place of the extractor's listing; it is "
              "not followed and is left as it is\n$");
  bool link_refused = false;
  // With the third argument the same refusal is handed back as an answer and the process goes on.
  EXPECT_FALSE(CheckListing(run_, true, &link_refused));
  EXPECT_TRUE(link_refused);
}

}  // namespace
}  // namespace hpw
