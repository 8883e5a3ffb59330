// What the fuzz targets share: one temporary DOS drive for the whole
// process, host file helpers, an independent reading of DOS text to compare
// the system's readers against, and host reads cut short on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hpw::fuzz {

// A property of the code under test did not hold: prints what and where,
// then aborts, which the fuzzer records as a crash with the input.
[[noreturn]] void Fail(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::hpw::fuzz::Fail(#condition, __FILE__, __LINE__))

// The host folder mapped as drive C:, made on the first call (and removed
// when the process ends normally). The host current directory is its root.
const std::string& DriveRoot();

// The drive's outbound folder and its work folder X, made on the first
// call, with a bystander file KEEP.ME ("left alone\r\n") in MAILOUT that no
// target may touch.
struct OutboundPlaces {
  std::string Root, Mailout, Work;
};
const OutboundPlaces& Outbound();
// Puts the bytes into MAILOUT as the bundle of that name and enters an
// emptied work folder, as the walk does before an extraction.
void StageBundle(const std::string& name, std::string_view bytes);

void MakeHostFolder(const std::string& path);
void WriteHostFile(const std::string& path, std::string_view bytes);
std::string ReadHostFile(const std::string& path);
bool HostEntryExists(const std::string& path);
// The names in a host folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& path);
// Removes everything inside a host folder, the folder itself stays.
void EmptyHostFolder(const std::string& path);
void EnterHostFolder(const std::string& path);

// One line of DOS text as a plain reading of the bytes gives it: a line
// ends at CR, an LF right after the CR is part of the line end, and 0x1A
// or the end of the data ends the text.
struct DosLine {
  std::string_view Text;
  std::string_view End;  // "\r\n", "\r", or empty for a last line without one
};
std::vector<DosLine> SplitDosText(std::string_view bytes);

// The words of a text (runs of bytes other than the blank), as views.
std::vector<std::string_view> BlankWords(std::string_view text);
// Words first..first+count-1 (1-based) with the blanks between them as they
// stand; empty when the text has fewer than first words.
std::string_view WordsFrom(std::string_view text, int first, int count);

// The names that follow a fixed start on the member lines of an archiver's
// listing (from line 6 on), the line then ending in the given text (which
// may be empty).
std::set<std::string> NamesOn(const std::vector<std::string>& lines, std::string_view start,
                              std::string_view end);

// Lets every host read of the platform layer hand over at most cap bytes
// (0: no limit), as a pipe or a slow device may.
void CapHostReads(size_t cap);

// Takes bytes off the front of a fuzz input to steer a target; gives 0 when
// the input is used up.
struct InputSteer {
  const uint8_t* Data;
  size_t Size;
  uint8_t Next() {
    if (Size == 0) return 0;
    --Size;
    return *Data++;
  }
};

}  // namespace hpw::fuzz
