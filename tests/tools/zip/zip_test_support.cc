/*
 * Builds test content and archives, runs the zip programs and reads archives back for comparison.
 * Content is generated from a number or seed, so a test can produce the same bytes again instead
 * of keeping a copy. Archives come from Info-ZIP through the shell or from libzip directly, and
 * ReadMembers turns one into plain records that stay valid after the archive is closed.
 */
#include "zip_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>

namespace hpw::testing {

std::string MessageText(int number, size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "Message " + std::to_string(number) + " line " + std::to_string(line) +
            ": the quick brown fox jumps over the lazy dog\r\n";
  }
  // The loop stops at or past the size and this cuts the excess, so the last line may lack its CR
  // LF: MessageText(2, 10) is "Message 2 ".
  text.resize(size);
  return text;
}

std::string NoiseBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    // Unsigned arithmetic wraps at 32 bits, giving a repeatable sequence per seed. The shift drops
    // the low bits, which repeat in short cycles in such a generator.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return bytes;
}

void WriteFileWithTime(const std::string& host_path, const std::string& bytes, time_t mtime) {
  WriteHostFile(host_path, bytes);
  utimbuf times{mtime, mtime};
  // Set after writing, since the write itself would renew the time.
  ASSERT_EQ(utime(host_path.c_str(), &times), 0) << host_path;
}

time_t FileTime(const std::string& host_path) {
  struct stat info;
  return stat(host_path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

void InfoZip(const std::string& host_folder, const std::string& options, const std::string& archive,
             const std::vector<std::string>& names) {
  // Options stay unquoted so that "-P secret" splits into two words. An existing archive is added
  // to, not replaced.
  std::string command = "cd '" + host_folder + "' && zip -q -X " + options + " '" + archive + "'";
  for (const std::string& name : names) command += " '" + name + "'";
  ProgramResult run = RunShell(command);
  ASSERT_EQ(run.ExitStatus, 0) << command << "\n" << run.Err;
}

void LibzipArchive(const std::string& host_path,
                   const std::vector<std::pair<std::string, std::string>>& members) {
  int error = 0;
  zip_t* archive = zip_open(host_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << host_path;
  for (const auto& [name, bytes] : members) {
    // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so members
    // must stay alive until then.
    zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(data, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_RAW), 0) << name;
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

namespace {

std::string CompressedBytes(zip_t* archive, zip_uint64_t index, uint64_t size) {
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  // Failures return a marker text in place of the bytes.
  if (file == nullptr) return "(cannot open)";
  std::string bytes(size, '\0');
  zip_int64_t got = size == 0 ? 0 : zip_fread(file, bytes.data(), size);
  zip_fclose(file);
  if (got != static_cast<zip_int64_t>(size)) return "(short read)";
  return bytes;
}

}  // namespace

std::vector<MemberInfo> ReadMembers(const std::string& host_path) {
  std::vector<MemberInfo> members;
  int error = 0;
  // ZIP_CHECKCONS makes opening fail on inconsistent headers that libzip would otherwise accept.
  zip_t* archive = zip_open(host_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr) << host_path << " error " << error;
  if (archive == nullptr) return members;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) continue;
    // st.name belongs to the archive, so it is copied before zip_discard frees it.
    MemberInfo info{st.name, st.crc, st.size, st.comp_size, st.comp_method, st.mtime, {}};
    info.Compressed = CompressedBytes(archive, static_cast<zip_uint64_t>(i), st.comp_size);
    members.push_back(info);
  }
  zip_discard(archive);
  return members;
}

ProgramResult Pkunzip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ProgramPath("pkunzip")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

ProgramResult Pkzip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ProgramPath("pkzip")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

std::vector<std::string> FolderEntries(const std::string& host_folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(host_folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs of blanks count as one separator; tabs do not separate. Word("3 members, 2 extracted", 2)
// skips "3", then takes positions 2 to 9, "members,".
std::string Word(const std::string& line, int n) {
  // Blanks only separate words, as the mail system counts them.
  size_t at = 0;
  for (int i = 1;; ++i) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return std::string();
    size_t end = line.find(' ', at);
    if (i == n) return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) return std::string();
    at = end;
  }
}

}  // namespace hpw::testing
