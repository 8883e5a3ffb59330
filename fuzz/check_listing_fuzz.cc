// The listing check on any listing file: the report it makes (read back
// from the log) and the counts it raises must be exactly those the rules of
// the check give for the file's lines, for zip and ARC listings, at every
// level and in dump mode. The erase of a damaged ARC member goes nowhere
// here (no command interpreter); its effect is tested elsewhere. Control
// bytes of the listing reach the report written out (\xNN), never raw.
//
// Input: one steering byte (bit 0: zip listing; bits 1-2: level 0, 3, 6 or
// 9; bit 3: "Kelvo" among the parameters; bit 4: "kelvo" among them), then
// the listing file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/run_context.h"
#include "fuzz_support.h"
#include "platform/dos_file.h"
#include "text/visible_text.h"
#include "walk/check_listing.h"

namespace hpw::fuzz {
namespace {

struct ListingExpectation {
  std::string Report;
  int ZipScrambled = 0;
  int ArcScrambled = 0;
};

std::string Indented(int indent, std::string_view name) {
  std::string text;
  for (int i = 0; i <= indent; ++i) text += "   ";
  return text.append(name);
}

// A line as the check keeps it: read up to 1 KiB, then cut to a report
// line's 255 bytes at the last blank that allows, or at 255 bytes when the
// first word alone is longer.
std::string_view KeptLine(std::string_view text) {
  constexpr size_t kRead = 1024;
  constexpr size_t kKept = 255;
  text = text.substr(0, kRead);
  if (text.size() <= kKept) return text;
  const size_t blank = text.rfind(' ', kKept);
  if (blank == std::string_view::npos || blank == 0) return text.substr(0, kKept);
  return text.substr(0, blank);
}

ListingExpectation Expect(std::string_view file, bool is_zip, int indent, bool dump) {
  ListingExpectation expect;
  if (dump) expect.Report += "\r\n";
  int header_line = 5;
  int number = 0;
  for (const DosLine& whole : SplitDosText(file)) {
    std::string_view line = KeptLine(whole.Text);
    ++number;
    if (dump) {
      expect.Report.append(ShownText(line)).append("\r\n");
    } else if (is_zip && number == 2) {
      if (WordsFrom(line, 7, 1) == "1.1") header_line = 6;
    } else if (number == header_line) {
      expect.Report.append(" ").append(ShownText(WordsFrom(line, is_zip ? 5 : 4, 99)));
    } else if (number > header_line) {
      if (is_zip && WordsFrom(line, 3, 2) == "Skipping encrypted") {
        ++expect.ZipScrambled;
        expect.Report +=
            "\r\n" + Indented(indent, ShownText(WordsFrom(line, 6, 1))) + " - PKZIP scrambled";
      } else if (!is_zip && WordsFrom(line, 5, 2) == "fails CRC") {
        ++expect.ArcScrambled;
        expect.Report +=
            "\r\n" + Indented(indent, ShownText(WordsFrom(line, 4, 1))) + " - PKARC scrambled";
      }
    }
  }
  return expect;
}

}  // namespace
}  // namespace hpw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hpw;
  using namespace hpw::fuzz;
  const std::string& work = Outbound().Work;
  InputSteer steer{data, size};
  const uint8_t control = steer.Next();
  const bool is_zip = (control & 1) != 0;
  const int indent = 3 * ((control >> 1) & 3);
  const bool dump = (control & 8) != 0;
  const std::string_view listing(reinterpret_cast<const char*>(steer.Data), steer.Size);

  EmptyHostFolder(work);
  EnterHostFolder(work);
  WriteHostFile(work + "/TXT", listing);
  RunContext run;
  run.Indent = static_cast<int16_t>(indent);
  run.Depth = static_cast<int16_t>(indent / kIndentStep);
  run.CopyListings = dump;
  AssignText(run.LogFile, "C:\\HOPWARD.LOG");
  FUZZ_CHECK(RewriteText(run.LogFile) == 0);
  CheckListing(run, is_zip);
  FUZZ_CHECK(CloseText(run.LogFile) == 0);

  const ListingExpectation expect = Expect(listing, is_zip, indent, dump);
  FUZZ_CHECK(ReadHostFile(DriveRoot() + "/HOPWARD.LOG") == expect.Report);
  FUZZ_CHECK(run.Counters.PkzipScrambledCount == expect.ZipScrambled);
  FUZZ_CHECK(run.Counters.PkarcScrambledCount == expect.ArcScrambled);
  // The listing stays for the walk to erase, as it was.
  FUZZ_CHECK(FolderEntries(work) == std::vector<std::string>{"TXT"});
  FUZZ_CHECK(ReadHostFile(work + "/TXT") == listing);
  return 0;
}
