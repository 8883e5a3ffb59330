// Drive letters mapped to host folders, and DOS paths resolved through them.
//
// Drive X is the host folder named by DOSDRIVE_X; with no DOSDRIVE_ variable
// at all, drive C is the host root. The current drive and directory follow
// the host's current directory. Every component of a DOS path is looked up
// case-insensitively; a name that is created is created in upper case.
#pragma once

#include <string>
#include <string_view>

namespace hpw {

struct DosLocation {
  char Drive = 'C';       // upper-case letter
  std::string Directory;  // "\" or "\FD\SUB", upper case, no trailing "\"
};

// Checks the drive table and the host current directory; a current directory
// outside every mapped drive prints a message and ends the process with
// status 3. Call first thing in every program.
void StartDosPlatform(const char* program_name);

// The current drive and directory, e.g. {'C', "\FD"}; false when the host
// current directory lies outside every mapped drive.
bool CurrentDosLocation(DosLocation* location);

// "C:\FD" form of the current directory.
std::string CurrentDosDirectory();

struct ResolvedPath {
  int Error = 0;         // DOS error number, 0 on success
  std::string HostPath;  // the host path to use
  std::string DosName;   // the last component as DOS knows it (upper case)
  bool Exists = false;   // the last component exists on the host
};

// Resolves every component. When the last one does not exist, HostPath names
// it in upper case in its (existing) folder and Exists is false; a missing
// folder on the way is error 3, and HostPath then tells where it would lie.
ResolvedPath ResolveDosPath(std::string_view dos_path);

// True when both DOS paths name one host file: the same host path, or two
// entries that are links to one file.
bool SameDosFile(std::string_view dos_path_a, std::string_view dos_path_b);

// Splits a DOS path into its folder part (with trailing separator, or empty)
// and its last component.
void SplitDosPath(std::string_view dos_path, std::string* folder, std::string* name);

// True when the DOS path names an existing folder.
bool IsDosFolder(std::string_view dos_path);

// The DOS path with drive letter and, for a relative one on the current
// drive, the current directory in front ("txt" in C:\MAILOUT\X gives
// C:\MAILOUT\X\txt): for messages that name a file.
std::string FullDosPath(std::string_view dos_path);

// The host folder of a drive letter, or empty when the drive is not mapped.
std::string DriveRoot(char drive);

// Reads the DOSDRIVE_ variables again (the table is read once, on first use).
void ReloadDriveTable();

}  // namespace hpw
