// Writing an extracted member into the current folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hpw::tool {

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

}  // namespace hpw::tool
