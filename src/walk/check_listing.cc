#include "walk/check_listing.h"

#include "context/report.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/environment.h"
#include "platform/read_lines.h"
#include "text/words.h"
#include "walk/run_command.h"

namespace hpw {

namespace {

constexpr int kListingLineCapacity = 80;

struct ListingState {
  bool IsZip = false;
  int LineNumber = 0;
  int HeaderLine = 5;
};

void ReportScrambled(RunContext& run, const String& member, const char* note) {
  ReportNewline(run);
  ReportWrite(run, 4, Replicate("   ", run.Indent + 1) + member);
  ReportWrite(run, 14, note);
}

// The member name comes from a bundle made elsewhere: only a plain 8.3 file
// name is handed to erase, so that a name such as "..\*.*" cannot reach
// files outside the work directory.
void EraseScrambledMember(const RunContext& run, const String& member) {
  if (IsValidDosName(member.View())) EraseThroughCommand(run, member);
}

void CheckMemberLine(RunContext& run, const ListingState& listing, const String& line) {
  if (listing.IsZip) {
    if (ExtractWords(line, 3, 2) == "Skipping encrypted") {
      Bump(run.Counters.PkzipScrambledCount);
      ReportScrambled(run, ExtractWords(line, 6, 1), " - PKZIP scrambled");
    }
    return;
  }
  if (ExtractWords(line, 5, 2) == "fails CRC") {
    Bump(run.Counters.PkarcScrambledCount);
    String member = ExtractWords(line, 4, 1);
    ReportScrambled(run, member, " - PKARC scrambled");
    if (run.Indent > 0) EraseScrambledMember(run, member);
  }
}

void CheckLine(RunContext& run, ListingState& listing, const String& line) {
  if (listing.IsZip && listing.LineNumber == 2) {
    if (ExtractWords(line, 7, 1) == "1.1") listing.HeaderLine = 6;
  } else if (listing.LineNumber == listing.HeaderLine) {
    ReportWrite(run, 3, " ");
    ReportWrite(run, 3, ExtractWords(line, listing.IsZip ? 5 : 4, 99));
  } else if (listing.LineNumber > listing.HeaderLine) {
    CheckMemberLine(run, listing, line);
  }
}

}  // namespace

bool DumpModeRequested() {
  for (int i = 1; i <= ParamCount(); ++i) {
    if (ParamStr(i) == "Kelvo") return true;
  }
  return false;
}

void CheckListing(RunContext& run, bool is_zip) {
  const bool dump = DumpModeRequested();
  if (dump) ReportNewline(run);

  TextFile listing_file;
  AssignText(listing_file, "txt");
  Check(ResetText(listing_file));
  ListingState listing;
  listing.IsZip = is_zip;
  BoundedString<kListingLineCapacity> line;
  while (ReadNextLine(listing_file, &line)) {
    ++listing.LineNumber;
    if (dump) {
      ReportWrite(run, 3, line);
      ReportNewline(run);
    } else {
      CheckLine(run, listing, line);
    }
  }
  Check(CloseText(listing_file));
}

}  // namespace hpw
