#include "handoff/archiver_handoff.h"

#include <gtest/gtest.h>

#include <string>

namespace hpw::handoff {
namespace {

struct OutcomeCase {
  ArchiverOutcome Outcome;
  const char* Word;
};

// Each outcome an archiver can say has its own word, and the word reads
// back as that outcome, with or without the line end the file carries.
TEST(OutcomeWordTest, EachSaidOutcomeReadsBackFromItsWord) {
  const OutcomeCase cases[] = {
      {ArchiverOutcome::kGone, "gone"},
      {ArchiverOutcome::kChanged, "changed"},
      {ArchiverOutcome::kOpenForReading, "reading"},
      {ArchiverOutcome::kOpenForWriting, "writing"},
      {ArchiverOutcome::kFailed, "failed"},
  };
  for (const OutcomeCase& c : cases) {
    EXPECT_EQ(OutcomeWord(c.Outcome), c.Word);
    EXPECT_EQ(ParseOutcomeWord(c.Word), c.Outcome) << c.Word;
    EXPECT_EQ(ParseOutcomeWord(std::string(c.Word) + "\r\n"), c.Outcome) << c.Word;
  }
}

TEST(OutcomeWordTest, PlacedAndNoneHaveNoWord) {
  EXPECT_EQ(OutcomeWord(ArchiverOutcome::kPlaced), "");
  EXPECT_EQ(OutcomeWord(ArchiverOutcome::kNone), "");
}

struct LineCase {
  const char* Line;
  ArchiverOutcome Outcome;
};

// A line is an identity (the bundle is in place), a word, "failed" with its
// reason, or else something that is no success.
TEST(ParseOutcomeWordTest, ReadsEveryKindOfLine) {
  const LineCase cases[] = {
      {"2049 131 4096 1766700000 5", ArchiverOutcome::kPlaced},
      {"2049 131 4096 1766700000 5\n", ArchiverOutcome::kPlaced},
      {"failed no room on the drive", ArchiverOutcome::kFailed},
      {"failed ", ArchiverOutcome::kFailed},
      {"failedx", ArchiverOutcome::kFailed},
      {"", ArchiverOutcome::kFailed},
      {"gone away", ArchiverOutcome::kFailed},
      {"Gone", ArchiverOutcome::kFailed},
      {" reading", ArchiverOutcome::kFailed},
      {"2049 131 4096", ArchiverOutcome::kFailed},
      {"2049 131 4096 1766700000 5 gone", ArchiverOutcome::kFailed},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(ParseOutcomeWord(c.Line), c.Outcome) << '"' << c.Line << '"';
  }
}

}  // namespace
}  // namespace hpw::handoff
