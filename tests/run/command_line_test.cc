/*
 * Checks how command words become an action, a few flags and, for a usage error, the offending
 * word. The tests that parse words go through Choose, which builds an argv as main would receive
 * it and returns the resulting CommandChoice. The others call AnswersWithoutRun and HopwardUsage
 * directly, and no test needs a drive or a run context.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hpw {
namespace {

CommandChoice Choose(std::vector<std::string> words) {
  // The program name goes in before the pointers are taken, since inserting moves the strings and
  // would leave earlier pointers dangling.
  words.insert(words.begin(), "hopward");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // The closing null is not counted in argc, as in the argv given to main.
  argv.push_back(nullptr);
  return ChooseAction(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLineTest, EachWordItsAction) {
  struct Case {
    std::vector<std::string> Words;
    CommandAction Action;
    std::string BadWord;
  };
  // The order of words matters: "-x --help" is a usage error, yet "--help -x" is help. A look such
  // as --check does not settle the matter, so a later --help still wins and a later --database is
  // refused as the bad word. Words without a dash leave the action alone, and case counts: -V is
  // version, -v an error.
  const Case cases[] = {
      {{}, kActionRun, ""},
      {{"Kelvo"}, kActionRun, ""},
      {{"kelvo", "anything", "/x"}, kActionRun, ""},
      {{"--help"}, kActionHelp, ""},
      {{"-h"}, kActionHelp, ""},
      {{"-?"}, kActionHelp, ""},
      {{"/?"}, kActionHelp, ""},
      {{"Kelvo", "--version"}, kActionVersion, ""},
      {{"-V"}, kActionVersion, ""},
      {{"-v"}, kActionUsageError, "-v"},
      {{"-"}, kActionUsageError, "-"},
      {{"--Help"}, kActionUsageError, "--Help"},
      {{"-x", "--help"}, kActionUsageError, "-x"},
      {{"--help", "-x"}, kActionHelp, ""},
      {{"--check"}, kActionCheck, ""},
      {{"--database"}, kActionDatabase, ""},
      {{"-q", "--check"}, kActionCheck, ""},
      {{"--check", "--check"}, kActionCheck, ""},
      {{"--check", "--database"}, kActionUsageError, "--database"},
      {{"--check", "--help"}, kActionHelp, ""},
      {{"--check", "-x"}, kActionUsageError, "-x"},
      {{"-q"}, kActionRun, ""},
      {{"--quiet", "Kelvo"}, kActionRun, ""},
      {{"-Q"}, kActionUsageError, "-Q"},
  };
  for (const Case& c : cases) {
    CommandChoice choice = Choose(c.Words);
    EXPECT_EQ(choice.Action, c.Action) << ::testing::PrintToString(c.Words);
    EXPECT_EQ(choice.BadWord, c.BadWord) << ::testing::PrintToString(c.Words);
  }
}

TEST(CommandLineTest, DryRunAnywhereAmongTheWords) {
  EXPECT_TRUE(Choose({"-n"}).DryRun);
  EXPECT_TRUE(Choose({"-q", "--dry-run", "Kelvo"}).DryRun);
  EXPECT_EQ(Choose({"--dry-run"}).Action, kActionRun);
  EXPECT_FALSE(Choose({"-q"}).DryRun);
  EXPECT_EQ(Choose({"-N"}).Action, kActionUsageError);
}

TEST(CommandLineTest, QuietAnywhereAmongTheWords) {
  EXPECT_TRUE(Choose({"-q"}).Quiet);
  EXPECT_TRUE(Choose({"Kelvo", "--quiet"}).Quiet);
  EXPECT_FALSE(Choose({"Kelvo"}).Quiet);
  EXPECT_FALSE(Choose({"-Q"}).Quiet);
}

// Only help, version and usage errors are answered before the platform is
// started; the looks at the set-up and the database need the drives.
TEST(CommandLineTest, WhatIsAnsweredWithoutTheDrives) {
  EXPECT_TRUE(AnswersWithoutRun(kActionHelp));
  EXPECT_TRUE(AnswersWithoutRun(kActionVersion));
  EXPECT_TRUE(AnswersWithoutRun(kActionUsageError));
  EXPECT_FALSE(AnswersWithoutRun(kActionRun));
  EXPECT_FALSE(AnswersWithoutRun(kActionCheck));
  EXPECT_FALSE(AnswersWithoutRun(kActionDatabase));
}

// Kelvo, exactly so and anywhere among the words, copies the listings; it is
// decided once, with the action.
TEST(CommandLineTest, KelvoExactlySoCopiesListings) {
  struct Case {
    std::vector<std::string> Words;
    bool CopyListings;
  };
  // An earlier near miss such as "kelvo" does not keep a later exact "Kelvo" from counting.
  const Case cases[] = {
      {{}, false},        {{"Kelvo"}, true},   {{"kelvo", "Kelvo"}, true},    {{"KELVO"}, false},
      {{"kelvo"}, false}, {{"Kelvo2"}, false}, {{"anything", "Kelvo"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Choose(c.Words).CopyListings, c.CopyListings) << ::testing::PrintToString(c.Words);
  }
}

// Each exit status has a line of its own in the usage text, the number
// first, so that a sysop reading a unit's failure finds it.
TEST(CommandLineTest, UsageNamesEachExitStatusOnALine) {
  const std::string usage = HopwardUsage();
  const size_t table = usage.find("\nExit status:\n");
  ASSERT_NE(table, std::string::npos) << usage;
  for (const char* status :
       {"0", "1", "2", "3", "5", "64", "75", "77", "78", "100", "101", "203", "128+n"}) {
    // The newline and indent before the number and the space after it keep "1" from matching
    // inside "100" or "101".
    const std::string line_start = "\n  " + std::string(status) + " ";
    const size_t at = usage.find(line_start, table);
    ASSERT_NE(at, std::string::npos) << status;
    // The search starts past the newline that at points to. For "0" line_start is 5 characters, so
    // at least 11 more must follow on the line.
    const size_t end = usage.find('\n', at + 1);
    EXPECT_GT(end - at, line_start.size() + 10) << status << ": no words";
  }
}

}  // namespace
}  // namespace hpw
