/*
 * Runs one pkzip command line: resolves the archive path, collects the files the patterns name,
 * has the archive written anew, prints what was added or replaced and, when moving, erases the
 * sources. Failures before the update are reported to the hand-off here; UpdateArchive is given
 * the hand-off, and Run reports nothing further to it. The exit status tells whether a failure
 * came before or after the new archive was in place.
 */
#include "zip/pkzip_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/archive_path.h"
#include "common/bundle_replace.h"
#include "common/process_memory.h"
#include "common/program_start.h"
#include "common/source_files.h"
#include "platform/program_info.h"
#include "zip/archive_update.h"

namespace {

struct ZipRequest {
  bool Move = false;
  std::string Archive;
  std::vector<std::string> Patterns;
};

// Fills the request from the arguments; false means an unknown option, or no archive or pattern
// after the options.
bool ParseArguments(int argc, char** argv, ZipRequest* request) {
  int at = 1;
  // Options come before the archive only: "-" can begin a DOS file name.
  for (; at < argc && argv[at][0] == '-'; ++at) {
    std::string option = argv[at];
    if (option == "-m" || option == "-m-" || option == "-M" || option == "-M-") {
      request->Move = true;
    } else if (option != "-a" && option != "-A") {  // adding is what it always does
      return false;
    }
  }
  // Both an archive and a pattern must remain: for "pkzip A.ZIP" at is 1 and argc is 2, so 1 + 1
  // >= 2 refuses it.
  if (at + 1 >= argc) return false;
  request->Archive = argv[at++];
  for (; at < argc; ++at) request->Patterns.push_back(argv[at]);
  return true;
}

// Hands the status back so that a caller can print the reason and return in one statement.
int Fail(int status, const std::string& why) {
  std::fprintf(stderr, "pkzip: %s\n", why.c_str());
  return status;
}

void PrintMembers(const hpw::zip::ArchiveUpdate& update) {
  std::printf("PKZIP  hopward zip archiver\r\n");
  for (const hpw::zip::UpdatedMember& member : update.Members) {
    std::printf("  %s: %s\r\n", member.Replaced ? "Replacing" : "Adding", member.DosName.c_str());
  }
}

// A failure before the archive is touched: said to the walk too.
int FailEarly(const hpw::tool::BundleHandOff& hand_off, int status, const std::string& why) {
  hpw::tool::ReportOutcome(hand_off, hpw::tool::Failed(why));
  return Fail(status, why);
}

int Run(const ZipRequest& request, const hpw::tool::BundleHandOff& hand_off) {
  std::string host_path, why;
  if (!hpw::tool::ResolveArchivePath(request.Archive, false, &host_path, &why)) {
    return FailEarly(hand_off, 2, request.Archive + ": " + why);
  }
  std::vector<hpw::tool::SourceFile> files;
  if (!hpw::tool::CollectSourceFiles(request.Patterns, &files, &why))
    return FailEarly(hand_off, 2, why);
  if (files.empty()) return FailEarly(hand_off, 1, "no files found, nothing to do");
  hpw::zip::ArchiveUpdate update = hpw::zip::UpdateArchive(host_path, files, hand_off);
  if (!update.Ok) return Fail(2, request.Archive + ": " + update.Why);
  PrintMembers(update);
  // Must stay behind the check of update.Ok, as the sources may go only once the archive holds
  // them. The archive is already replaced here, so a failure gives 3 rather than 2.
  if (request.Move && !hpw::tool::EraseSources(files, &why)) return Fail(3, why);
  // The member lines may still sit in the buffer, so a failed write can first show at this flush.
  return std::fflush(stdout) == 0 ? 0 : 3;
}

constexpr const char* kUsage =
    "Usage: pkzip [-m | -m-] ARCHIVE FILESPEC...\n"
    "Adds files to a zip archive (-m moves them into it), for hopward.\n"
    "See hpwcmd(1).\n";

}  // namespace

namespace hpw::zip {

namespace {

int RunPkzip(int argc, char** argv, bool platform_started) {
  int status = 0;
  if (hpw::AnswerInfoWord(argc, argv, "pkzip", kUsage, &status)) return status;
  hpw::tool::KeepFreedMemory();
  // Started before the arguments are parsed, because even bad usage has to be reported through the
  // hand-off.
  const hpw::tool::BundleHandOff hand_off = tool::StartArchiver(argv[0], platform_started);
  ZipRequest request;
  if (!ParseArguments(argc, argv, &request)) {
    hpw::tool::ReportOutcome(hand_off, hpw::tool::Failed("bad usage"));
    std::fprintf(stderr, "usage: pkzip [-m | -m-] ARCHIVE FILESPEC...\n");
    return 1;
  }
  return Run(request, hand_off);
}

}  // namespace

int PkzipCommand(int argc, char** argv) { return RunPkzip(argc, argv, false); }

int PkzipInStartedPlatform(int argc, char** argv) { return RunPkzip(argc, argv, true); }

}  // namespace hpw::zip
