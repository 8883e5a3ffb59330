// pkunzip's reading of any bytes as a zip bundle through minizip, the way
// the mail system runs it from the work folder (pkunzip ..\BUNDLE), listing
// (-v), testing (-t) and extracting. Whatever the archive holds:
// - nothing outside the work folder changes, listing and testing write
//   nothing at all, and extracting writes only plain files with DOS names,
//   exactly those the listing says it extracted;
// - the listing keeps the shape the mail system reads: one line per report
//   line, line 5 whole within the 80 bytes it reads, and "Skipping
//   encrypted" at words 3 and 4 only on the warning for an encrypted member,
//   named by word 6;
// - testing and extracting agree on which members are good.
#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos_names.h"
#include "zip/unzip_listing.h"
#include "zip/unzip_run.h"

namespace hpw::fuzz {
namespace {

constexpr const char* kBundle = "B0XYZ123.045";

struct Listing {
  zip::UnzipReport Report;
  std::vector<std::string> Lines;
};

Listing RunPkunzip(zip::UnzipMode mode) {
  zip::UnzipRequest request;
  request.Mode = mode;
  request.ArchiveArgument = std::string("..\\") + kBundle;
  Listing listing;
  listing.Report = zip::RunUnzip(request, tool::BundleHandOff{});
  std::string text = zip::FormatUnzipListing(request, listing.Report);
  // What the mail system reads of it: DOS text, which ends at a 0x1A.
  FUZZ_CHECK(text.find('\x1A') == std::string::npos);
  for (const DosLine& line : SplitDosText(text)) {
    FUZZ_CHECK(line.End == "\r\n");
    listing.Lines.emplace_back(line.Text);
  }
  FUZZ_CHECK(listing.Lines.size() == 5 + listing.Report.Lines.size());
  const std::string& summary = listing.Lines[4];
  FUZZ_CHECK(summary.rfind("Reading zip archive " + request.ArchiveArgument + ": ", 0) == 0);
  FUZZ_CHECK(summary.size() <= 80);
  FUZZ_CHECK(listing.Report.Handled <= listing.Report.Members);
  return listing;
}

// The encrypted members by the rule the listing check reads them with,
// after checking that only the warning for one can match it.
std::set<std::string> EncryptedMembers(const Listing& listing) {
  std::set<std::string> encrypted;
  for (size_t i = 5; i < listing.Lines.size(); ++i) {
    std::string_view line = std::string_view(listing.Lines[i]).substr(0, 80);
    if (WordsFrom(line, 3, 2) != "Skipping encrypted") continue;
    std::string name(WordsFrom(line, 6, 1));
    FUZZ_CHECK(listing.Lines[i] == "pkunzip: warning: Skipping encrypted member " + name);
    FUZZ_CHECK(IsValidDosName(name) && DosUpper(name) == name);
    encrypted.insert(name);
  }
  return encrypted;
}

void CheckNothingElseChanged(std::string_view archive) {
  const OutboundPlaces& places = Outbound();
  FUZZ_CHECK((FolderEntries(places.Root) == std::vector<std::string>{"MAILOUT"}));
  FUZZ_CHECK((FolderEntries(places.Mailout) == std::vector<std::string>{kBundle, "KEEP.ME", "X"}));
  FUZZ_CHECK(ReadHostFile(places.Mailout + "/" + kBundle) == archive);
  FUZZ_CHECK(ReadHostFile(places.Mailout + "/KEEP.ME") == "left alone\r\n");
}

}  // namespace
}  // namespace hpw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hpw;
  using namespace hpw::fuzz;
  const OutboundPlaces& places = Outbound();
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  StageBundle(kBundle, archive);

  const Listing listed = RunPkunzip(zip::kUnzipList);
  CheckNothingElseChanged(archive);
  FUZZ_CHECK(FolderEntries(places.Work).empty());
  EncryptedMembers(listed);

  const Listing tested = RunPkunzip(zip::kUnzipTest);
  CheckNothingElseChanged(archive);
  FUZZ_CHECK(FolderEntries(places.Work).empty());
  const std::set<std::string> tested_ok = NamesOn(tested.Lines, "  Testing: ", "  OK");
  FUZZ_CHECK(static_cast<int>(tested_ok.size()) == tested.Report.Handled);
  const std::set<std::string> encrypted = EncryptedMembers(tested);

  const Listing extracted = RunPkunzip(zip::kUnzipExtract);
  CheckNothingElseChanged(archive);
  FUZZ_CHECK(EncryptedMembers(extracted) == encrypted);
  FUZZ_CHECK(listed.Report.ArchiveRead == extracted.Report.ArchiveRead);
  const std::set<std::string> written = NamesOn(extracted.Lines, "  Extracting: ", "");
  FUZZ_CHECK(static_cast<int>(written.size()) == extracted.Report.Handled);
  FUZZ_CHECK(written == tested_ok);
  const std::vector<std::string> files = FolderEntries(places.Work);
  FUZZ_CHECK(std::set<std::string>(files.begin(), files.end()) == written);
  for (const std::string& name : files) {
    struct stat info;
    FUZZ_CHECK(lstat((places.Work + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode));
    FUZZ_CHECK(IsValidDosName(name) && DosUpper(name) == name);
  }
  return 0;
}
