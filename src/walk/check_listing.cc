#include "walk/check_listing.h"

#include "context/report.h"
#include "handoff/archiver_handoff.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/read_lines.h"
#include "text/words.h"
#include "walk/run_command.h"

namespace hpw {

namespace {

// A listing line is read up to this many bytes and kept up to a String's
// length, cut at a blank: a report line never ends inside a word.
constexpr size_t kListingReadCapacity = 1024;

struct ListingState {
  bool IsZip = false;
  int LineNumber = 0;
  int HeaderLine = listing::kSummaryLine;
};

void ReportScrambled(RunContext& run, const String& member, const char* note) {
  ReportNewline(run);
  ReportWrite(run, ReportColor::kRed, Replicate("   ", run.Indent + 1) + member);
  ReportWrite(run, ReportColor::kYellow, note);
}

// The member name comes from a bundle made elsewhere: only a plain 8.3 file
// name is handed to erase, so that a name such as "..\*.*" cannot reach
// files outside the work folder.
void EraseScrambledMember(const RunContext& run, const String& member) {
  if (IsValidDosName(member.View())) EraseThroughCommand(run, member);
}

void CheckMemberLine(RunContext& run, const ListingState& state, const String& line) {
  if (state.IsZip) {
    if (ExtractWords(line, listing::kEncryptedMarkWord, 2) == listing::kEncryptedMark) {
      Bump(run.Counters.PkzipScrambledCount);
      ReportScrambled(run, ExtractWords(line, listing::kEncryptedNameWord, 1),
                      " - PKZIP scrambled");
    }
    return;
  }
  if (ExtractWords(line, listing::kCrcFailureMarkWord, 2) == listing::kCrcFailureMark) {
    Bump(run.Counters.PkarcScrambledCount);
    String member = ExtractWords(line, listing::kCrcFailureNameWord, 1);
    ReportScrambled(run, member, " - PKARC scrambled");
    if (InWorkFolder(run)) EraseScrambledMember(run, member);
  }
}

void CheckLine(RunContext& run, ListingState& state, const String& line) {
  if (state.IsZip && state.LineNumber == listing::kLayoutLine) {
    if (ExtractWords(line, listing::kLayoutWord, 1) == listing::kOlderLayoutMark) {
      state.HeaderLine = listing::kOlderLayoutSummaryLine;
    }
  } else if (state.LineNumber == state.HeaderLine) {
    ReportWrite(run, ReportColor::kCyan, " ");
    const int first = state.IsZip ? listing::kZipSummaryWord : listing::kArcSummaryWord;
    ReportWrite(run, ReportColor::kCyan, ExtractWords(line, first, 99));
  } else if (state.LineNumber > state.HeaderLine) {
    CheckMemberLine(run, state, line);
  }
}

bool ReadListingLine(TextFile& file, String* line) {
  bool at_end = false;
  Check(EofText(file, &at_end));
  if (at_end) return false;
  std::string text;
  Check(ReadBoundedLine(file, kListingReadCapacity, &text));
  *line = String(FitAtWord(text, String::Capacity()));
  return true;
}

// What to do about a listing that cannot be opened where no caller takes
// the refusal as an answer. Only a listing that is not there says the
// extractor wrote none; a symbolic link in its place is named as such (the
// report's first line says it was refused), and any other failure is told
// by its own words.
std::string ListingStopAdvice(const RunContext& run, int error) {
  if (IsAbsence(error)) {
    return "the extractor wrote no listing: the command interpreter (" + run.ComSpec.Str() +
           ") must be hpwcmd, which runs pkunzip and pkxarc from its own folder";
  }
  if (error == kDosLinkRefused) {
    return "a symbolic link stands in the place of the extractor's listing; it is not followed "
           "and is left as it is";
  }
  return std::string();
}

}  // namespace

bool CheckListing(RunContext& run, bool is_zip, bool* link_refused) {
  const bool dump = run.CopyListings;
  if (dump) ReportNewline(run);

  TextFile listing_file;
  AssignText(listing_file, "txt");
  const int opened = ResetText(listing_file);
  if (opened == kDosLinkRefused && link_refused != nullptr) {
    *link_refused = true;
    return false;
  }
  Check(opened, ListingStopAdvice(run, opened));
  ListingState state;
  state.IsZip = is_zip;
  String line;
  while (ReadListingLine(listing_file, &line)) {
    ++state.LineNumber;
    if (dump) {
      ReportWrite(run, ReportColor::kCyan, line);
      ReportNewline(run);
    } else {
      CheckLine(run, state, line);
    }
  }
  Check(CloseText(listing_file));
  return state.LineNumber >= state.HeaderLine;
}

}  // namespace hpw
