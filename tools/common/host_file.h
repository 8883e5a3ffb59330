// Small host file helpers that the archiver helpers share.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace hpw::tool {

// "error text" of errno, for the reasons the helpers answer.
std::string ErrnoText(int error);

// Writes every byte to the descriptor; false (errno set) on a short write.
bool WriteAll(int fd, std::string_view bytes);

// Reads the rest of an open file; name is for the reason on failure.
bool ReadAllFrom(int fd, const std::string& name, std::string* bytes, std::string* why);

// The mode a newly created file gets: 0666 less the process umask.
mode_t NewFileMode();

// Makes a new, empty file beside host_target that no one else can have
// opened, e.g. "/x/HPWK3Q9Z.$$$" for "/x/B0X.001". Answers the descriptor,
// or -1 with *why set.
int MakeTempBeside(const std::string& host_target, std::string* temp_path, std::string* why);

// The folder part of a host path ("." when it has none).
std::string HostFolderOf(const std::string& host_path);

}  // namespace hpw::tool
