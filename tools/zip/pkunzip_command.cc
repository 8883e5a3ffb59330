/*
 * Runs one pkunzip command line from its arguments to the exit status. Information words are
 * answered before the platform is started; after that the archive is worked through completely,
 * and only then is the listing formatted and written. Each way out after the start reports an
 * outcome to the hand-off.
 */
#include "zip/pkunzip_command.h"

#include <cstdio>
#include <string>

#include "common/bundle_replace.h"
#include "common/program_start.h"
#include "platform/program_info.h"
#include "zip/unzip_listing.h"
#include "zip/unzip_run.h"

namespace {

// Fills the request from left to right, so of several mode options the last wins: -v -t tests.
// False means an unknown option or no archive.
bool ParseArguments(int argc, char** argv, hpw::zip::UnzipRequest* request) {
  int at = 1;
  // Options come before the archive only: "-" can begin a DOS file name.
  for (; at < argc && argv[at][0] == '-'; ++at) {
    std::string option = argv[at];
    if (option == "-v" || option == "-V") {
      request->Mode = hpw::zip::kUnzipList;
    } else if (option == "-t" || option == "-T") {
      request->Mode = hpw::zip::kUnzipTest;
    } else if (option != "-o" && option != "-O") {  // overwriting is what it always does
      return false;
    }
  }
  if (at >= argc) return false;
  request->ArchiveArgument = argv[at++];
  for (; at < argc; ++at) request->Patterns.push_back(argv[at]);
  return true;
}

constexpr const char* kUsage =
    "Usage: pkunzip [-v | -t] ARCHIVE [FILESPEC...]\n"
    "Extracts the members of a zip archive into the current folder (-v lists\n"
    "them, -t tests them) and lists what it did, for hopward. See hpwcmd(1).\n";

}  // namespace

namespace hpw::zip {

namespace {

int RunPkunzip(int argc, char** argv, bool platform_started) {
  int status = 0;
  if (hpw::AnswerInfoWord(argc, argv, "pkunzip", kUsage, &status)) return status;
  const hpw::tool::BundleHandOff hand_off = tool::StartArchiver(argv[0], platform_started);
  hpw::zip::UnzipRequest request;
  if (!ParseArguments(argc, argv, &request)) {
    hpw::tool::ReportOutcome(hand_off, hpw::tool::Failed("bad usage"));
    std::fprintf(stderr, "usage: pkunzip [-v | -t] ARCHIVE [FILESPEC...]\n");
    return 3;
  }
  hpw::zip::UnzipReport report = hpw::zip::RunUnzip(request, hand_off);
  std::string listing = hpw::zip::FormatUnzipListing(request, report);
  // The flush belongs to the check: stdout is buffered, so a full disk may show only there.
  if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() ||
      std::fflush(stdout) != 0) {
    hpw::tool::ReportOutcome(hand_off, hpw::tool::Failed("cannot write the listing"));
    std::fprintf(stderr, "pkunzip: cannot write the listing\n");
    return 3;
  }
  // Reported after the listing is out, so that a listing that could not be written is never
  // preceded by a good outcome.
  hpw::tool::ReportOutcome(hand_off, report.Outcome);
  if (!report.ArchiveRead) return 2;
  // Tested before Warnings, because a member that could not be written sets both and must give 4,
  // not 1.
  if (!report.Incomplete.empty()) return 4;
  return report.Warnings ? 1 : 0;
}

}  // namespace

int PkunzipCommand(int argc, char** argv) { return RunPkunzip(argc, argv, false); }

int PkunzipInStartedPlatform(int argc, char** argv) { return RunPkunzip(argc, argv, true); }

}  // namespace hpw::zip
