#include "unzip_listing.h"

namespace hpw::zip {
namespace {

// The seventh word of the second line tells the mail system which layout
// the listing has; it must never read "1.1" here.
constexpr const char* kBanner[] = {
    "PKUNZIP  hopward zip extractor",
    "Copyright (C) 2026 the hopward developers. All rights reserved.",
    "",
    "",
};

std::string Summary(const UnzipRequest& request, const UnzipReport& report) {
  std::string members = std::to_string(report.Members) + " members, " +
                        std::to_string(report.Handled);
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
  for (const char* line : kBanner) text += std::string(line) + "\r\n";
  text += "Reading zip archive " + request.ArchiveArgument + ": ";
  text += report.ArchiveRead ? Summary(request, report) : report.ArchiveProblem;
  text += "\r\n";
  for (const std::string& line : report.Lines) text += line + "\r\n";
  return text;
}

}  // namespace hpw::zip
