/*
 * Turns archiver outcomes into words and lines back into outcomes through one table, so both
 * directions agree. A placed file has no word there: a line that parses as an identity text stands
 * for it.
 */
#include "handoff/archiver_handoff.h"

#include "platform/file_identity.h"

namespace hpw::handoff {

namespace {

struct OutcomeName {
  ArchiverOutcome Outcome;
  std::string_view Word;
};

constexpr OutcomeName kOutcomeNames[] = {
    {ArchiverOutcome::kGone, "gone"},
    {ArchiverOutcome::kChanged, "changed"},
    {ArchiverOutcome::kOpenForReading, "reading"},
    {ArchiverOutcome::kOpenForWriting, "writing"},
    {ArchiverOutcome::kFailed, "failed"},
};

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string_view OutcomeWord(ArchiverOutcome outcome) {
  for (const OutcomeName& name : kOutcomeNames) {
    if (name.Outcome == outcome) return name.Word;
  }
  // An outcome outside the table, such as kPlaced, gives an empty word.
  return "";
}

ArchiverOutcome ParseOutcomeWord(std::string_view line) {
  line = WithoutLineEnd(line);
  for (const OutcomeName& name : kOutcomeNames) {
    if (line == name.Word) return name.Outcome;
  }
  // "failed" may say why after a blank.
  const std::string_view failed = OutcomeWord(ArchiverOutcome::kFailed);
  // "failed disk full" matches here; "failedx" does not, as the byte after the word must be a
  // blank.
  if (line.size() > failed.size() && line.substr(0, failed.size()) == failed &&
      line[failed.size()] == ' ') {
    return ArchiverOutcome::kFailed;
  }
  if (ParseIdentityText(line)) return ArchiverOutcome::kPlaced;
  // An unrecognised line counts as a failure, never as placed.
  return ArchiverOutcome::kFailed;
}

}  // namespace hpw::handoff
