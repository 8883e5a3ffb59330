#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hpw {
namespace {

CommandChoice Choose(std::vector<std::string> words) {
  words.insert(words.begin(), "hopward");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ChooseAction(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLineTest, EachWordItsAction) {
  struct Case {
    std::vector<std::string> Words;
    CommandAction Action;
    std::string BadWord;
  };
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
  };
  for (const Case& c : cases) {
    CommandChoice choice = Choose(c.Words);
    EXPECT_EQ(choice.Action, c.Action) << ::testing::PrintToString(c.Words);
    EXPECT_EQ(choice.BadWord, c.BadWord) << ::testing::PrintToString(c.Words);
  }
}

// Kelvo, exactly so and anywhere among the words, copies the listings; it is
// decided once, with the action.
TEST(CommandLineTest, KelvoExactlySoCopiesListings) {
  struct Case {
    std::vector<std::string> Words;
    bool CopyListings;
  };
  const Case cases[] = {
      {{}, false},        {{"Kelvo"}, true},   {{"kelvo", "Kelvo"}, true},    {{"KELVO"}, false},
      {{"kelvo"}, false}, {{"Kelvo2"}, false}, {{"anything", "Kelvo"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Choose(c.Words).CopyListings, c.CopyListings) << ::testing::PrintToString(c.Words);
  }
}

}  // namespace
}  // namespace hpw
