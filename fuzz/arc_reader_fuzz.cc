// pkxarc on any bytes as the bundle, the way the mail system runs it from
// the work folder (pkxarc ..\BUNDLE), listing (-v), testing (-t) and
// extracting. Whatever the archive holds:
// - nothing outside the work folder changes, and listing and testing write
//   nothing at all; extracting writes only plain files with DOS names, one
//   for each member the listing says it extracted;
// - the listing keeps the shape the mail system reads: line 5 whole within
//   the 80 bytes it reads, and a "fails CRC" at words 5 and 6 only on the
//   warning for a damaged member, named by word 4;
// - testing and extracting agree on which members are damaged;
// - each intact member, packed again by pkarc's encoder, decodes back to
//   the same bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "arc/crc16.h"
#include "arc/member_codec.h"
#include "arc/method_choice.h"
#include "arc/pkxarc_run.h"
#include "fuzz_support.h"
#include "platform/dos_names.h"

namespace hpw::fuzz {
namespace {

constexpr const char* kBundle = "B0XYZ123.045";
constexpr std::string_view kWarning = "pkxarc: warning: ";

// pkxarc's standard output goes here, beside MAILOUT.
std::string ListingPath() { return DriveRoot() + "/LISTING.OUT"; }

// Runs pkxarc with the arguments, its standard output going to a file;
// answers the listing's lines (each of which must end in CR LF).
std::vector<std::string> RunPkxarcProgram(std::vector<std::string> arguments) {
  Outbound();  // the drive and its folders exist before the first run
  arguments.insert(arguments.begin(), "pkxarc");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE* listing = std::fopen(ListingPath().c_str(), "wb");
  FUZZ_CHECK(saved >= 0 && listing != nullptr);
  dup2(fileno(listing), STDOUT_FILENO);
  std::fclose(listing);
  hpw::arc::RunPkxarc(static_cast<int>(arguments.size()), argv.data(), tool::BundleHandOff{});
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);

  std::string text = ReadHostFile(ListingPath());
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    FUZZ_CHECK(end != std::string::npos);
    lines.push_back(text.substr(0, end));
    text.erase(0, end + 2);
  }
  FUZZ_CHECK(lines.size() >= 5);
  FUZZ_CHECK(lines[4].rfind(std::string("Reading archive ..\\") + kBundle + ": ", 0) == 0);
  FUZZ_CHECK(lines[4].size() <= 80);
  return lines;
}

// The damaged members by the rule the listing check reads them with, after
// checking that only the warning for a damaged member can match it.
std::set<std::string> DamagedMembers(const std::vector<std::string>& lines) {
  std::set<std::string> damaged;
  for (size_t i = 5; i < lines.size(); ++i) {
    std::string_view line = std::string_view(lines[i]).substr(0, 80);
    if (WordsFrom(line, 5, 2) != "fails CRC") continue;
    std::string name(WordsFrom(line, 4, 1));
    FUZZ_CHECK(lines[i] == std::string(kWarning) + "member " + name + " fails CRC check");
    FUZZ_CHECK(IsValidDosName(name) && DosUpper(name) == name);
    damaged.insert(name);
  }
  return damaged;
}

// The number after "N members, " on line 5; none when the archive could
// not be read at all.
int HandledCount(const std::string& line) {
  size_t at = line.find(" members, ");
  if (at == std::string::npos) return 0;
  return std::atoi(line.c_str() + at + 10);
}

void CheckNothingElseChanged(std::string_view archive) {
  const OutboundPlaces& places = Outbound();
  FUZZ_CHECK((FolderEntries(places.Root) == std::vector<std::string>{"LISTING.OUT", "MAILOUT"}));
  FUZZ_CHECK((FolderEntries(places.Mailout) == std::vector<std::string>{kBundle, "KEEP.ME", "X"}));
  FUZZ_CHECK(ReadHostFile(places.Mailout + "/" + kBundle) == archive);
  FUZZ_CHECK(ReadHostFile(places.Mailout + "/KEEP.ME") == "left alone\r\n");
}

// pkarc's encoding of the bytes must decode back to them.
void CheckPackedAgain(const std::string& bytes) {
  hpw::arc::EncodedMember packed = hpw::arc::EncodeMember(bytes);
  FUZZ_CHECK(packed.OriginalSize == bytes.size());
  FUZZ_CHECK(packed.Crc == hpw::arc::Crc16(bytes));
  hpw::arc::DecodeResult decoded =
      hpw::arc::DecodeMemberData(packed.Method, packed.Data, bytes.size());
  FUZZ_CHECK(decoded.Status == hpw::arc::DecodeStatus::kOk);
  FUZZ_CHECK(decoded.Bytes == bytes);
}

}  // namespace
}  // namespace hpw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hpw::fuzz;
  const OutboundPlaces& places = Outbound();
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  StageBundle(kBundle, archive);
  const std::string argument = std::string("..\\") + kBundle;

  const std::vector<std::string> listed = RunPkxarcProgram({"-v", argument});
  CheckNothingElseChanged(archive);
  FUZZ_CHECK(FolderEntries(places.Work).empty());
  DamagedMembers(listed);

  const std::vector<std::string> tested = RunPkxarcProgram({"-t", argument});
  CheckNothingElseChanged(archive);
  FUZZ_CHECK(FolderEntries(places.Work).empty());
  const std::set<std::string> tested_ok = NamesOn(tested, "  Testing: ", "  OK");
  const std::set<std::string> damaged_in_test = DamagedMembers(tested);
  for (const std::string& name : damaged_in_test) FUZZ_CHECK(tested_ok.count(name) == 0);
  FUZZ_CHECK(HandledCount(tested[4]) == static_cast<int>(tested_ok.size()));

  const std::vector<std::string> extracted = RunPkxarcProgram({argument});
  CheckNothingElseChanged(archive);
  const std::set<std::string> damaged = DamagedMembers(extracted);
  FUZZ_CHECK(damaged == damaged_in_test);
  const std::set<std::string> said_extracted = NamesOn(extracted, "  Extracting: ", "");
  const std::set<std::string> not_written =
      NamesOn(extracted, "pkxarc: warning: cannot write ", ": ");
  std::set<std::string> written;
  for (const std::string& name : said_extracted) {
    if (not_written.count(name) == 0) written.insert(name);
  }
  // A damaged member is written all the same; test and extraction decode
  // the same members.
  std::set<std::string> decodable = tested_ok;
  decodable.insert(damaged_in_test.begin(), damaged_in_test.end());
  FUZZ_CHECK(said_extracted == decodable);
  FUZZ_CHECK(HandledCount(extracted[4]) == static_cast<int>(written.size()));

  const std::vector<std::string> files = FolderEntries(places.Work);
  FUZZ_CHECK(std::set<std::string>(files.begin(), files.end()) == written);
  for (const std::string& name : files) {
    struct stat info;
    FUZZ_CHECK(lstat((places.Work + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode));
    FUZZ_CHECK(hpw::IsValidDosName(name) && hpw::DosUpper(name) == name);
    if (damaged.count(name) == 0) CheckPackedAgain(ReadHostFile(places.Work + "/" + name));
  }
  return 0;
}
