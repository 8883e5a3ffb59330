// Writing one extracted member into the current folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "archive_tool.h"
#include "host_file.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"

namespace hpw::tool {
namespace {

// The host entry of the current folder that DOS would take for dos_name: an
// existing entry whose name folds to it, else dos_name itself. Looking in
// the current folder only keeps every write inside it.
std::string HostNameInCurrentFolder(const std::string& dos_name) {
  DIR* folder = opendir(".");
  if (folder == nullptr) return dos_name;
  std::string found = dos_name;
  while (dirent* entry = readdir(folder)) {
    if (DosUpper(entry->d_name) == dos_name) {
      found = entry->d_name;
      break;
    }
  }
  closedir(folder);
  return found;
}

void SetTimes(timespec times[2], uint32_t dos_date_time) {
  times[0].tv_sec = times[1].tv_sec = UnpackDosDateTime(dos_date_time);
  times[0].tv_nsec = times[1].tv_nsec = 0;
}

// Fills a file just made and closes it; false with *why set on failure.
bool FillAndClose(int fd, std::string_view bytes, uint32_t dos_date_time, bool set_mode,
                  std::string* why) {
  bool ok = WriteAll(fd, bytes);
  if (!ok) *why = "cannot write: " + ErrnoText(errno);
  timespec times[2];
  SetTimes(times, dos_date_time);
  if (ok && ((set_mode && fchmod(fd, NewFileMode()) != 0) || futimens(fd, times) != 0)) {
    *why = "cannot set the file's mode and time: " + ErrnoText(errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    *why = "cannot write: " + ErrnoText(errno);
    ok = false;
  }
  return ok;
}

// The usual case, a name not yet in the folder: made exclusively, so that
// nothing planted under the name can be opened through.
bool WriteNewFile(const std::string& target, std::string_view bytes, uint32_t dos_date_time,
                  bool* exists, std::string* why) {
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  *exists = fd < 0 && errno == EEXIST;
  if (fd < 0) {
    if (!*exists) *why = "cannot create: " + ErrnoText(errno);
    return false;
  }
  if (FillAndClose(fd, bytes, dos_date_time, false, why)) return true;
  unlink(target.c_str());
  return false;
}

// An entry of that name exists (a file, a link, anything): the bytes go to
// a temporary file that is renamed over it, which replaces a symbolic link
// instead of following it.
bool ReplaceEntry(const std::string& target, std::string_view bytes, uint32_t dos_date_time,
                  std::string* why) {
  std::string temp;
  int fd = MakeTempBeside(target, &temp, why);
  if (fd < 0) return false;
  bool ok = FillAndClose(fd, bytes, dos_date_time, true, why);
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    *why = "cannot replace it: " + ErrnoText(errno);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

bool WriteMemberFile(const std::string& dos_name, std::string_view bytes,
                     uint32_t dos_date_time, std::string* why) {
  if (!IsValidDosName(dos_name)) {
    *why = "not a valid DOS file name";
    return false;
  }
  std::string target = "./" + HostNameInCurrentFolder(dos_name);
  bool exists = false;
  if (WriteNewFile(target, bytes, dos_date_time, &exists, why)) return true;
  return exists && ReplaceEntry(target, bytes, dos_date_time, why);
}

}  // namespace hpw::tool
