// Small host file helpers that the archiver helpers share. Every call goes
// through the platform's file table; the reasons quote the host's errno,
// which the table keeps (or sets to match an injected fault).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace hpw::tool {

// "error text" of errno, for the reasons the helpers answer.
std::string ErrnoText(int error);

// Writes every byte to the handle; false (errno set) on a short write.
bool WriteAll(int handle, std::string_view bytes);

// The mode a newly created file gets: 0666 less the process umask.
mode_t NewFileMode();

// A temporary name beside host_target that is likely free, e.g.
// "/x/HPWK3Q9Z.$$$" for "/x/B0X.001"; empty when no random bytes can be had.
std::string RandomTempNameBeside(const std::string& host_target);

// Makes a new, empty file beside host_target that no one else can have
// opened, e.g. "/x/HPWK3Q9Z.$$$" for "/x/B0X.001". Answers the handle,
// or -1 with *why set.
int MakeTempBeside(const std::string& host_target, std::string* temp_path, std::string* why);

// The folder part of a host path ("." when it has none).
std::string HostFolderOf(const std::string& host_path);

// A host file read in pieces: open, read until *got is 0, close.
int OpenForReading(const std::string& host_path, std::string* why);  // -1 on failure
bool ReadPiece(int handle, const std::string& host_path, char* buffer, size_t size, size_t* got,
               std::string* why);
void CloseHandle(int handle);

}  // namespace hpw::tool
