// What the zip tools' tests share: archives made by Info-ZIP and by libzip,
// and looks into an archive's members.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/dos_lines.h"
#include "support/program_run.h"
#include "support/temp_drive.h"

namespace hpw::testing {

// Mail-like content: text lines with a message number, CR LF ended.
std::string MessageText(int number, size_t size);

// Bytes that no compressor can shrink, so that sizes are predictable.
std::string NoiseBytes(size_t size, uint32_t seed);

// Writes a host file with a given modification time (whole seconds).
void WriteFileWithTime(const std::string& host_path, const std::string& bytes, time_t mtime);

time_t FileTime(const std::string& host_path);

// Runs Info-ZIP zip in host_folder: "zip -q -X OPTIONS ARCHIVE NAMES...".
void InfoZip(const std::string& host_folder, const std::string& options, const std::string& archive,
             const std::vector<std::string>& names);

// An archive written with libzip holding exactly these stored names.
void LibzipArchive(const std::string& host_path,
                   const std::vector<std::pair<std::string, std::string>>& members);

struct MemberInfo {
  std::string Name;
  uint32_t Crc = 0;
  uint64_t Size = 0;
  uint64_t CompressedSize = 0;
  uint16_t Method = 0;
  time_t Mtime = 0;
  std::string Compressed;  // the member's stored bytes, as they are
};

// Every member of an archive, in order; fails the test when unreadable.
std::vector<MemberInfo> ReadMembers(const std::string& host_path);

// The names in a host folder, sorted.
std::vector<std::string> FolderEntries(const std::string& host_folder);

// The n-th blank-separated word of a line, from 1; empty when there is none.
std::string Word(const std::string& line, int n);

// pkunzip or pkzip from the build, run in the current folder.
ProgramResult Pkunzip(const std::vector<std::string>& args);
ProgramResult Pkzip(const std::vector<std::string>& args);

}  // namespace hpw::testing
