/*
 * Gives the fuzz targets one temporary folder that serves as DOS drive C:, plus strict file
 * helpers and plain text parsers to check results against. The folder is made lazily: Outbound
 * calls DriveRoot, and StageBundle calls Outbound, so a target may start at any of them. The root
 * path, the outbound places and the read cap are process-wide and carry over from one input to the
 * next. A host operation that fails in a helper usually ends in Fail, so callers get no error
 * codes to handle.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace hpw::fuzz {

namespace fs = std::filesystem;

// libFuzzer may have closed standard error for the target (-close_fd_mask);
// the sanitizers' report channel still reaches its log.
extern "C" void __sanitizer_report_error_summary(const char* text) __attribute__((weak));

void Fail(const char* what, const char* file, int line) {
  char text[512];
  std::snprintf(text, sizeof text, "fuzz property failed at %s:%d: %s", file, line, what);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  // The symbol is weak, so its address is null when no sanitizer runtime is linked in, and the
  // call has to be skipped.
  if (__sanitizer_report_error_summary != nullptr) __sanitizer_report_error_summary(text);
  std::abort();
}

namespace {

std::string g_root;

// Runs through atexit, which passes no argument, so the path comes from g_root. The process steps
// out of the folder before deleting it; if that fails, the folder stays.
void RemoveDrive() {
  std::error_code ignored;
  if (chdir("/") != 0) return;
  ForgetCurrentDirectory();
  fs::remove_all(g_root, ignored);
}

}  // namespace

const std::string& DriveRoot() {
  if (!g_root.empty()) return g_root;
  // Short, as the system's paths hold 80 bytes.
  char pattern[] = "/tmp/hpwfXXXXXX";
  // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp", __FILE__, __LINE__);
  g_root = pattern;
  // Drive mappings inherited from the environment would let a target reach other host folders. The
  // loop clears C as well, so DOSDRIVE_C must be set after it.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("DOSDRIVE_") + letter;
    unsetenv(name.c_str());
  }
  setenv("DOSDRIVE_C", g_root.c_str(), 1);
  if (chdir(g_root.c_str()) != 0) Fail("chdir to the drive", __FILE__, __LINE__);
  StartDosPlatform("fuzz");
  std::atexit(RemoveDrive);
  return g_root;
}

const OutboundPlaces& Outbound() {
  static const OutboundPlaces places = [] {
    OutboundPlaces p;
    p.Root = DriveRoot();
    p.Mailout = p.Root + "/MAILOUT";
    p.Work = p.Mailout + "/X";
    // Creates MAILOUT too, as the parent of X, so KEEP.ME can be written next.
    MakeHostFolder(p.Work);
    WriteHostFile(p.Mailout + "/KEEP.ME", "left alone\r\n");
    return p;
  }();
  return places;
}

void StageBundle(const std::string& name, std::string_view bytes) {
  const OutboundPlaces& places = Outbound();
  EmptyHostFolder(places.Work);
  EnterHostFolder(places.Work);
  WriteHostFile(places.Mailout + "/" + name, bytes);
}

void MakeHostFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  FUZZ_CHECK(!error);
}

void WriteHostFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop resumes at done. A result of 0 counts as
    // failure, which keeps the loop from spinning.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  FUZZ_CHECK(close(fd) == 0);
}

std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    FUZZ_CHECK(n >= 0);
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

bool HostEntryExists(const std::string& path) {
  // lstat does not follow links, so a dangling symbolic link still counts as an entry.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  FUZZ_CHECK(folder != nullptr);
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

void EmptyHostFolder(const std::string& path) {
  for (const std::string& name : FolderEntries(path)) {
    std::error_code error;
    fs::remove_all(path + "/" + name, error);
    FUZZ_CHECK(!error);
  }
}

void EnterHostFolder(const std::string& path) {
  FUZZ_CHECK(chdir(path.c_str()) == 0);
  ForgetCurrentDirectory();
}

// The views point into bytes, which must outlive them. "A\r\nB\rC\x1AD" gives A with CR LF, B with
// CR and C with no end; D is dropped. A lone LF stays in the text, and a final line end adds no
// empty line.
std::vector<DosLine> SplitDosText(std::string_view bytes) {
  size_t stop = bytes.find('\x1A');
  if (stop != std::string_view::npos) bytes = bytes.substr(0, stop);
  std::vector<DosLine> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t cr = bytes.find('\r', at);
    if (cr == std::string_view::npos) {
      lines.push_back(DosLine{bytes.substr(at), std::string_view()});
      break;
    }
    size_t end_length = cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? 2 : 1;
    lines.push_back(DosLine{bytes.substr(at, cr - at), bytes.substr(cr, end_length)});
    at = cr + end_length;
  }
  return lines;
}

std::vector<std::string_view> BlankWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

std::string_view WordsFrom(std::string_view text, int first, int count) {
  std::vector<std::string_view> words = BlankWords(text);
  if (first < 1) first = 1;
  if (count < 1 || static_cast<size_t>(first) > words.size()) return std::string_view();
  // For "a b  c d" with first 2 and count 2, last is min(4, 3) = 3, and the result "b  c" keeps
  // both blanks. A count past the end stops at the last word.
  size_t last = std::min(words.size(), static_cast<size_t>(first) + static_cast<size_t>(count) - 1);
  const char* begin = words[static_cast<size_t>(first) - 1].data();
  const char* end = words[last - 1].data() + words[last - 1].size();
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

namespace {

size_t g_read_cap = 0;
FileOps g_capped_ops;

int CappedRead(int handle, void* buffer, size_t size, size_t* got) {
  return PosixFileOps().Read(handle, buffer, std::min(size, g_read_cap), got);
}

}  // namespace

void CapHostReads(size_t cap) {
  g_read_cap = cap;
  // A cap of 0 must not reach CappedRead, where it would turn each read into one of zero bytes.
  if (cap == 0) {
    InstallFileOps(nullptr);
    return;
  }
  // The other operations stay the POSIX ones. The table is a global because its address is handed
  // over, not a local's.
  g_capped_ops = PosixFileOps();
  g_capped_ops.Read = CappedRead;
  InstallFileOps(&g_capped_ops);
}

std::set<std::string> NamesOn(const std::vector<std::string>& lines, std::string_view start,
                              std::string_view end) {
  std::set<std::string> names;
  for (size_t i = 5; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.substr(0, start.size()) != start) continue;
    line.remove_prefix(start.size());
    // The name stops at the first occurrence of end; a line without it is skipped. Repeated names
    // collapse in the set.
    size_t stop = end.empty() ? line.size() : line.find(end);
    if (stop == std::string_view::npos) continue;
    names.insert(std::string(line.substr(0, stop)));
  }
  return names;
}

}  // namespace hpw::fuzz
