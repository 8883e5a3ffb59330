/*
 * Turns a finished UnzipReport into the listing text: the banner, one line with the archive's
 * outcome, an empty line, then the gathered member lines in their order.
 */
#include "zip/unzip_listing.h"

#include "handoff/archiver_handoff.h"

namespace hpw::zip {
namespace {

// With 5 entries of which 3 were extracted this gives "5 members, 3 extracted".
std::string Summary(const UnzipRequest& request, const UnzipReport& report) {
  std::string members =
      std::to_string(report.Members) + " members, " + std::to_string(report.Handled);
  switch (request.Mode) {
    case kUnzipExtract: return members + " extracted";
    case kUnzipTest: return members + " tested OK";
    case kUnzipList: return members + " listed";
  }
  return members;
}

}  // namespace

std::string FormatUnzipListing(const UnzipRequest& request, const UnzipReport& report) {
  std::string text;
  for (const char* line : listing::kPkunzipBanner) text += std::string(line) + "\r\n";
  // The problem stands only if the archive was not read; otherwise the counts or, in their place,
  // the reason for incompleteness take over.
  std::string outcome = report.ArchiveProblem;
  if (report.ArchiveRead) {
    outcome =
        report.Incomplete.empty() ? Summary(request, report) : "incomplete, " + report.Incomplete;
  }
  text += listing::ZipSummaryLine(request.ArchiveArgument, outcome);
  text += "\r\n";
  for (const std::string& line : report.Lines) text += line + "\r\n";
  return text;
}

}  // namespace hpw::zip
