// Directory search by pattern and attribute mask, first and next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hpw {

enum DosAttribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrAny = 0x3F,
};

struct SearchEntry {
  std::string Name;   // 8.3, upper case
  uint32_t Size = 0;  // host size, cut to 32 bits as DOS holds it
  // The host's true size: a file of 4 GiB or more has a Size that is not
  // its size (see FitsSearchSize).
  uint64_t HostSize = 0;
  int32_t Time = 0;  // packed DOS date and time
  uint8_t Attributes = 0;
  // A symbolic link below an outbound folder, which the search shows as the
  // link itself (as a file) and nothing follows.
  bool IsLink = false;
  // The host path of the entry the search looked at, so that a caller need
  // not resolve the name again.
  std::string HostPath;
};

// The state of one search, as the DOS search record holds it.
struct SearchRec {
  std::vector<SearchEntry> Matches;  // in ascending byte order of their names
  size_t Next = 0;
  SearchEntry Found;  // the entry the last call answered
  // Host names that a pattern search matched but cannot show, because
  // another host name folds to the same DOS name and is shown instead.
  std::vector<std::string> Hidden;
};

// Mask 0 finds ordinary files only; a mask with kAttrDirectory finds folders
// too. Hidden, system and volume entries do not exist on the host. Answers
// 0 when an entry was found, 2 (or 18 for FindNext) when none is left, 3
// when the folder does not exist.
int FindFirst(std::string_view dos_pattern, uint8_t attributes, SearchRec* search);
int FindNext(SearchRec* search);

inline constexpr int kDosNoMoreFiles = 18;

// True when the entry's Size is its whole size (below 4 GiB).
inline bool FitsSearchSize(const SearchEntry& entry) { return entry.HostSize == entry.Size; }

// True when a search with every attribute (mask 63) finds an entry for the
// name, false when there is none or no such folder; any other failure of
// the search stops the run with its run-time error.
bool FileExists(std::string_view dos_name);

}  // namespace hpw
