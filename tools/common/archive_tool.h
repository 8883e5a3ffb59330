// What the archivers share: DOS file patterns, safe names for extracted members,
// writing an extracted member into the current folder, collecting the files
// to add.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"

namespace hpw::tool {

// Called first by pkzip: memory freed after one member stays with
// the process for the next one instead of going back to the system.
void KeepFreedMemory();

// The name a stored member is extracted under: the stored path is stripped
// (everything up to the last "/", "\" or ":"), the rest folded to upper case.
// No value when that is not a valid 8.3 name (empty, "..", too long, a
// character DOS does not allow).
std::optional<std::string> MemberDosName(std::string_view stored_name);

// The DOS names that more than one of the stored names would be extracted
// under ("MSG1.TXT" and "msg1.txt", or "A/X" and "B/X"). Such members are
// left in the archive: extracting one over the other would lose a file, and
// putting the survivor back would overwrite the wrong member.
std::set<std::string> SharedDosNames(const std::vector<std::string>& stored_names);

// A stored name as one blank-free word of a listing: bytes outside
// 0x21-0x7E, and the backslash, become \xNN. The mail system reads the
// listing as DOS text, so a hostile name could otherwise add words, start a
// line of its choosing (CR, LF) or end the listing (0x1A).
std::string PrintableName(std::string_view stored_name);

// True when the name matches one of the DOS wildcard patterns; every name
// matches an empty list.
bool MatchesAnySpec(std::string_view name, const std::vector<std::string>& patterns);

// Writes an extracted member into the current folder under its DOS name,
// replacing a file of that name. A name not yet in the folder is created
// exclusively; over an existing entry the bytes go to a temporary file first
// that is renamed over it, so a symbolic link in the folder is replaced,
// never followed. Sets the file's time from the packed DOS date and time.
// Answers false with a reason in *why on failure.
bool WriteMemberFile(const std::string& dos_name, std::string_view bytes, uint32_t dos_date_time,
                     std::string* why);

// A member's bytes as a decoder hands them on, piece by piece.
struct MemberSource {
  void* Context = nullptr;
  // Puts up to size bytes into buffer and sets *got, 0 at the end. False
  // with *why set when the member cannot be read (the file is then not
  // left in the folder).
  bool (*Fill)(void* context, char* buffer, size_t size, size_t* got, std::string* why) = nullptr;
};

// The same, for a member read in pieces: its bytes never need to be held
// whole.
bool WriteMemberFile(const std::string& dos_name, MemberSource source, uint32_t dos_date_time,
                     std::string* why);

struct SourceFile {
  std::string HostPath;
  std::string DosName;       // upper case 8.3, as stored in the archive
  uint32_t DosDateTime = 0;  // of the file's modification time
};

// Expands DOS file patterns ("x\*.*", "MSG1.TXT") into the ordinary files they
// name, through the DOS directory search. Answers false with a reason when a
// pattern names a folder that does not exist.
bool CollectSourceFiles(const std::vector<std::string>& dos_patterns,
                        std::vector<SourceFile>* files, std::string* why);

// The host path of an archive named by a DOS path. must_exist: an archive to
// read. Otherwise the archive may be new; it is then named in upper case.
bool ResolveArchivePath(std::string_view dos_path, bool must_exist, std::string* host_path,
                        std::string* why);

// Reads a whole host file; false with a reason on failure.
bool ReadWholeFile(const std::string& host_path, std::string* bytes, std::string* why);

// Deletes the source files after an archive that holds them has been written.
// Answers false when one of them could not be deleted.
bool EraseSources(const std::vector<SourceFile>& files, std::string* why);

}  // namespace hpw::tool
