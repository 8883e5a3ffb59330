/*
 * Reads an outbound folder back after a run and reports in words what differs from the expected
 * state, using unzip and arc rather than the program under test. A folder becomes a flat tree of
 * path keys and bytes, with bundles unpacked into it level by level through the mutual recursion
 * of AddEntry and ReadBundleInto. FaultsOf joins the parts: it reads the tree, checks and
 * normalises the messages, compares the tree with the expected one, then compares HOPWARD.DAT with
 * a database worked out afresh from the files on disk. Faults are gathered as text, so an empty
 * string means that none was found.
 */
#include "outbound_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "e2e_support.h"
#include "support/dos_lines.h"
#include "support/shell_words.h"
#include "support/temp_drive.h"

namespace hpw::e2e {

namespace fs = std::filesystem;

namespace {

using hpw::testing::ReadHostFile;
using hpw::testing::ShellQuoted;

// A file shorter than four bytes, an empty one included, is not taken for a zip, so the callers
// hand it to arc.
bool StartsAsZip(const std::string& host_file) {
  std::ifstream in(host_file, std::ios::binary);
  char first[4] = {};
  in.read(first, 4);
  return in.gcount() == 4 && first[0] == 'P' && first[1] == 'K' && first[2] == 3 && first[3] == 4;
}

// Regular files and folders of a folder; a failure to list it is a fault of
// the test's own setting and leaves the tree short, which the comparison shows.
std::vector<fs::directory_entry> EntriesOf(const std::string& host_folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  // The error_code forms keep a listing failure from throwing; an error at the start or midway
  // ends the loop with the entries read so far.
  for (fs::directory_iterator it(host_folder, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(*it);
  }
  return entries;
}

// A key ending in "/" is a container: its value is kFolderMark for a plain folder and empty for a
// bundle, a difference DatabaseFor relies on. Folders are tested first, so one with a bundle's
// name counts as a folder, and folders are not entered. A nested bundle gives a key such as
// "B0OUT300.101/B0NEST01.101/".
void AddEntry(const fs::directory_entry& entry, const std::string& prefix, TreeContents* tree) {
  const std::string name = entry.path().filename().string();
  std::error_code error;
  if (entry.is_directory(error)) {
    (*tree)[prefix + name + "/"] = kFolderMark;
  } else if (IsBundleName(name)) {
    (*tree)[prefix + name + "/"] = "";
    ReadBundleInto(entry.path().string(), prefix + name + "/", tree);
  } else {
    (*tree)[prefix + name] = ReadHostFile(entry.path().string());
  }
}

// CR and LF shown, and long texts cut, so that a difference reads on one line.
std::string Visible(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
    // Tested after a whole character or escape is added, so an escape is not split. Two texts that
    // differ only beyond the cut are still reported as changed, but look alike in the report.
    if (shown.size() > 300) return shown + "...";
  }
  return shown;
}

// Only spaces separate words here; a line that is empty or all spaces gives an empty word.
std::string FirstWord(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  size_t end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The database for a failure text, each line in brackets.
std::string Shown(const DatabaseContents& database) {
  std::string text;
  for (const auto& [line, members] : database) {
    text += "  [" + line + "]\n";
    for (const std::string& member : members) text += "  [" + member + "]\n";
  }
  return text;
}

// Right-aligns to seven places, as in the bundle lines of the database: 1234 becomes "   1234".
// Longer numbers are kept whole.
std::string PaddedSize(uintmax_t size) {
  std::string digits = std::to_string(size);
  return digits.size() < 7 ? std::string(7 - digits.size(), ' ') + digits : digits;
}

}  // namespace

// Case matters: "b0aaa300.101" is not a bundle name and is compared as a plain file.
bool IsBundleName(const std::string& name) {
  return name.size() >= 2 && (name[0] == 'B' || name[0] == 'G') && name[1] == '0';
}

void ReadBundleInto(const std::string& host_bundle, const std::string& prefix, TreeContents* tree) {
  // mkdtemp writes the chosen name into this array, so it must be writable. Each nesting level
  // gets a folder of its own, which keeps equal member names apart.
  char pattern[] = "/tmp/hpwrXXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "no folder to extract " << host_bundle;
    return;
  }
  const std::string folder = pattern;
  if (StartsAsZip(host_bundle)) {
    Shell("unzip -qq -o " + ShellQuoted(host_bundle) + " -d " + ShellQuoted(folder));
  } else {
    // arc extracts into the current folder, hence the cd; host_bundle must therefore be an
    // absolute path.
    Shell("cd " + ShellQuoted(folder) + " && arc xo " + ShellQuoted(host_bundle) + " >/dev/null");
  }
  // Nested bundles are read from this folder during the loop, so it may be removed only
  // afterwards.
  for (const fs::directory_entry& entry : EntriesOf(folder)) AddEntry(entry, prefix, tree);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

TreeContents ReadOutboundTree(const std::string& host_folder) {
  TreeContents tree;
  for (const fs::directory_entry& entry : EntriesOf(host_folder)) AddEntry(entry, "", &tree);
  return tree;
}

// Tests top-level bundles only; nested ones are not unpacked for it. Each fault line holds the
// command that failed, ready to be repeated by hand.
std::string BundlesFailingTheirTest(const std::string& host_folder) {
  std::string faults;
  for (const fs::directory_entry& entry : EntriesOf(host_folder)) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (!IsBundleName(name) || entry.is_directory(error)) continue;
    const std::string bundle = ShellQuoted(entry.path().string());
    const std::string test =
        StartsAsZip(entry.path().string()) ? "unzip -tqq " + bundle : "arc t " + bundle;
    if (hpw::testing::RunShell(test).ExitStatus != 0) faults += "fails " + test + "\n";
  }
  return faults;
}

// The first pass finds missing and changed keys, the second those only in the actual tree; equal
// trees give an empty string.
std::string TreeDifference(const TreeContents& expected, const TreeContents& actual) {
  std::string difference;
  for (const auto& [key, bytes] : expected) {
    auto found = actual.find(key);
    if (found == actual.end()) {
      difference += "missing " + key + "\n";
    } else if (found->second != bytes) {
      difference += "changed " + key + "\n  want " + Visible(bytes) + "\n  have " +
                    Visible(found->second) + "\n";
    }
  }
  for (const auto& [key, bytes] : actual) {
    if (expected.count(key) == 0) difference += "extra   " + key + ": " + Visible(bytes) + "\n";
  }
  return difference;
}

std::string WithStampsMarked(const std::string& text, const std::string& own_hop,
                             const std::vector<std::string>& stamps) {
  std::string marked = text;
  for (const std::string& stamp : stamps) {
    // An empty stamp would match the bare hop and mark it as if it had been stamped.
    if (stamp.empty() || stamp == "?") continue;
    const std::string stamped = own_hop + stamp;
    for (size_t at = marked.find(stamped); at != std::string::npos;
         at = marked.find(stamped, at + 1)) {
      const size_t after = at + stamped.size();
      const bool starts_word = at == 0 || marked[at - 1] == ' ';
      // A stamp must be followed by a space or CR, so a longer stamp that begins with this one is
      // left alone, as is one at the very end of the text.
      const bool ends_word =
          after < marked.size() && (marked[after] == ' ' || marked[after] == '\r');
      if (starts_word && ends_word) marked.replace(at, stamped.size(), own_hop + "@");
    }
  }
  return marked;
}

// Checks the pairing both ways: an origin line needs a Route line just before it, and a Route line
// an origin line just after it. The first two lines never count as either, and at least one origin
// line is required.
std::string RouteLineFault(const std::string& message) {
  bool last_ended = false;
  const std::vector<std::string> lines = hpw::testing::SplitDosLines(message, &last_ended);
  auto is_route = [&](size_t i) {
    return i >= 2 && i < lines.size() && FirstWord(lines[i]) == "Route:";
  };
  auto is_origin = [&](size_t i) {
    // Only the first eight characters are compared, so text may follow the colon directly;
    // "Route:" must stand as a word by itself.
    return i >= 2 && i < lines.size() && FirstWord(lines[i]).substr(0, 8) == ".ORIGIN:";
  };
  std::string fault;
  int origins = 0;
  for (size_t i = 2; i < lines.size(); ++i) {
    if (is_origin(i)) {
      ++origins;
      if (!is_route(i - 1))
        fault += "line " + std::to_string(i + 1) + ": origin line without a Route line before it\n";
    }
    // On the last line is_origin(i + 1) is false through its bounds check, so a Route line that
    // ends the message is a fault.
    if (is_route(i) && !is_origin(i + 1)) {
      fault +=
          "line " + std::to_string(i + 1) + ": Route line not directly before an origin line\n";
    }
  }
  if (origins == 0) fault += "no origin line\n";
  return fault;
}

// Adds to *fault without clearing it, and goes on after a fault so that one call reports them all.
DatabaseContents ParseDatabase(const std::string& text, std::string* fault) {
  bool last_ended = false;
  const std::vector<std::string> lines = hpw::testing::SplitDosLines(text, &last_ended);
  if (!last_ended) *fault += "the last line has no CR LF\n";
  DatabaseContents database;
  // The set of the latest bundle line, which the indented lines after it belong to; null until the
  // first bundle line.
  std::set<std::string>* members = nullptr;
  for (const std::string& line : lines) {
    if (line.empty()) {
      *fault += "an empty line\n";
    } else if (line[0] == ' ') {
      if (members == nullptr) {
        *fault += "member line before any bundle: " + line + "\n";
      } else if (!members->insert(line).second) {
        *fault += "member line twice: " + line + "\n";
      }
    } else {
      if (database.count(line) != 0) *fault += "bundle line twice: " + line + "\n";
      members = &database[line];
    }
  }
  return database;
}

// Worked out bit by bit: the CRC-32 of zip and the CRC-16 of ARC.
uint32_t BitwiseCrc(const std::string& bytes, bool zip) {
  // Zip starts from all ones and inverts the result, ARC does neither. Empty input gives 0 for
  // both.
  uint32_t crc = zip ? 0xFFFFFFFFu : 0;
  const uint32_t polynomial = zip ? 0xEDB88320u : 0xA001u;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? polynomial : 0);
  }
  return zip ? ~crc : crc;
}

// The member line of each nested bundle of a top-level bundle, by name:
// "   NAME SIZE CRC" with the size and checksum of the member as stored.
std::map<std::string, std::string> MemberLinesOf(const std::string& host_bundle) {
  std::map<std::string, std::string> lines;
  char pattern[] = "/tmp/hpwkXXXXXX";
  if (mkdtemp(pattern) == nullptr) return lines;
  const std::string folder = pattern;
  // The outer bundle's format picks the checksum, whatever format the nested bundle itself has.
  const bool zip = StartsAsZip(host_bundle);
  if (zip) {
    Shell("unzip -qq -o " + ShellQuoted(host_bundle) + " -d " + ShellQuoted(folder));
  } else {
    Shell("cd " + ShellQuoted(folder) + " && arc xo " + ShellQuoted(host_bundle) + " >/dev/null");
  }
  for (const fs::directory_entry& entry : EntriesOf(folder)) {
    const std::string name = entry.path().filename().string();
    if (!IsBundleName(name)) continue;
    const std::string bytes = ReadHostFile(entry.path().string());
    char key[40];
    // The size is not padded here, unlike in a bundle line, and the checksum has eight digits, so
    // a CRC-16 begins with four zeros.
    std::snprintf(key, sizeof key, " %zu %08X", bytes.size(),
                  static_cast<unsigned>(BitwiseCrc(bytes, zip)));
    lines[name] = "   " + name + key;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return lines;
}

// Builds the database that fits the folder as it stands now; tree must have been read from the
// same folder, as it supplies the names of the nested bundles.
DatabaseContents DatabaseFor(const std::string& host_folder, const TreeContents& tree) {
  DatabaseContents database;
  for (const fs::directory_entry& entry : EntriesOf(host_folder)) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (!entry.is_regular_file(error) || !IsBundleName(name)) continue;
    struct stat info;
    if (stat(entry.path().c_str(), &info) != 0) continue;
    // The packed time is printed as a signed number, so dates from 2044 on, which set its top bit,
    // come out negative.
    const std::string line = name + " " + PaddedSize(static_cast<uintmax_t>(info.st_size)) + " " +
                             std::to_string(static_cast<int32_t>(PackedDosTime(info.st_mtime)));
    std::set<std::string>& members = database[line];
    const std::map<std::string, std::string> member_lines = MemberLinesOf(entry.path().string());
    const std::string prefix = name + "/";
    for (const auto& [key, bytes] : tree) {
      if (key.compare(0, prefix.size(), prefix) != 0 || key.back() != '/' || bytes == kFolderMark)
        continue;
      // Cuts off the prefix and the closing slash: "B0OUT300.101/B0NEST01.101/" gives
      // "B0NEST01.101".
      const std::string inner = key.substr(prefix.size(), key.size() - prefix.size() - 1);
      // The bundle's own key leaves an empty name, and a remaining slash means a deeper level;
      // only directly nested bundles get a member line.
      if (inner.empty() || inner.find('/') != std::string::npos) continue;
      const auto keyed = member_lines.find(inner);
      // Without a size and checksum for the name, the line falls back to the name alone.
      members.insert(keyed != member_lines.end() ? keyed->second : "   " + inner);
    }
  }
  return database;
}

// Year since 1980, month and day go into the upper 16 bits; hour, minute and half seconds into the
// lower. 2024-03-05 12:34:56 gives date 22629 and time 25692. An odd second is lost, and the
// result depends on the local time zone.
uint32_t PackedDosTime(time_t host_time) {
  struct tm local = {};
  localtime_r(&host_time, &local);
  const int years = local.tm_year + 1900 - 1980;
  const uint32_t date = static_cast<uint32_t>(years << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const uint32_t time =
      static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

// Expected messages must already carry "@" in place of each stamp, because the tree is marked
// before it is compared.
std::string FaultsOf(const std::string& drive, const TreeContents& expected,
                     const std::vector<std::string>& stamps) {
  TreeContents tree = ReadOutboundTree(drive + "/MAILOUT");
  std::string faults;
  for (auto& [key, bytes] : tree) {
    const size_t slash = key.rfind('/');
    // Picks files inside bundles, at any depth, whose names start with M. Container keys end in
    // the slash, so nothing follows it and they are skipped too.
    if (slash == std::string::npos || key.compare(slash + 1, 1, "M") != 0) continue;
    std::string route_fault = RouteLineFault(bytes);
    if (!route_fault.empty()) faults += key + ": " + route_fault;
    bytes = WithStampsMarked(bytes, kOwnHop, stamps);
  }
  faults += TreeDifference(expected, tree);
  std::string database_fault;
  DatabaseContents database =
      ParseDatabase(hpw::testing::ReadHostFile(drive + "/HOPWARD.DAT"), &database_fault);
  faults += database_fault;
  const DatabaseContents fitting = DatabaseFor(drive + "/MAILOUT", tree);
  if (database != fitting) {
    faults += "HOPWARD.DAT does not fit the folder:\n" + Shown(database) + "instead of\n" +
              Shown(fitting);
  }
  return faults;
}

}  // namespace hpw::e2e
