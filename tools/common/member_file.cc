// Writing one extracted member into the current folder.
#include "common/member_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/host_file.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/dos_time.h"
#include "platform/file_ops.h"
#include "platform/name_index.h"
#include "platform/outbound_guard.h"

namespace hpw::tool {
namespace {

const FileOps& Ops() { return ActiveFileOps(); }

// The host entry of the current folder that DOS would take for dos_name: an
// existing entry whose name folds to it (the smallest, as the directory
// search chooses), else dos_name itself. Looking in the current folder only
// keeps every write inside it. The folder's index answers; only when it
// names another spelling is dos_name itself looked at, which comes first
// should another program have made it since the folder was read. Where the
// index knows of no name, dos_name is taken, and an entry of that name that
// another program made meanwhile is met by the exclusive create.
std::string HostNameInCurrentFolder(const std::string& dos_name) {
  std::string found;
  if (FindFoldedName(".", dos_name, &found) != kDosOk || found == dos_name) return dos_name;
  HostFileInfo info;
  if (Ops().LinkStat(("./" + dos_name).c_str(), &info) == kDosOk) return dos_name;
  return found;
}

// Copies the member into a file just made and closes it; false with *why
// set on failure.
bool FillAndClose(int handle, MemberSource source, uint32_t dos_date_time, bool set_mode,
                  std::string* why) {
  char buffer[65536];
  bool ok = true;
  for (;;) {
    size_t got = 0;
    if (!source.Fill(source.Context, buffer, sizeof buffer, &got, why)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!WriteAll(handle, std::string_view(buffer, got))) {
      *why = "cannot write: " + ErrnoText(errno);
      ok = false;
      break;
    }
  }
  if (ok && ((set_mode && Ops().SetMode(handle, NewFileMode()) != kDosOk) ||
             Ops().SetTimes(handle, UnpackDosDateTime(dos_date_time)) != kDosOk)) {
    *why = "cannot set the file's mode and time: " + ErrnoText(errno);
    ok = false;
  }
  if (Ops().Close(handle) != kDosOk && ok) {
    *why = "cannot write: " + ErrnoText(errno);
    ok = false;
  }
  return ok;
}

// The usual case, a name not yet in the folder: made exclusively (handle),
// so that nothing planted under the name can be opened through.
bool WriteNewFile(const std::string& target, int handle, MemberSource source,
                  uint32_t dos_date_time, std::string* why) {
  if (FillAndClose(handle, source, dos_date_time, false, why)) return true;
  Ops().Unlink(target.c_str());
  return false;
}

// An entry of that name exists (a file, a link, anything): the bytes go to
// a temporary file that is renamed over it, which replaces a symbolic link
// instead of following it.
bool ReplaceEntry(const std::string& target, MemberSource source, uint32_t dos_date_time,
                  std::string* why) {
  std::string temp;
  int handle = MakeTempBeside(target, &temp, why);
  if (handle < 0) return false;
  bool ok = FillAndClose(handle, source, dos_date_time, true, why);
  if (ok && Ops().Replace(temp.c_str(), target.c_str()) != kDosOk) {
    *why = "cannot replace it: " + ErrnoText(errno);
    ok = false;
  }
  if (!ok) Ops().Unlink(temp.c_str());
  return ok;
}

// Bytes held whole, handed on as one piece.
struct WholeBytes {
  std::string_view Rest;
};

bool FillFromBytes(void* context, char* buffer, size_t size, size_t* got, std::string*) {
  WholeBytes* bytes = static_cast<WholeBytes*>(context);
  *got = std::min(size, bytes->Rest.size());
  if (*got > 0) std::memcpy(buffer, bytes->Rest.data(), *got);
  bytes->Rest.remove_prefix(*got);
  return true;
}

}  // namespace

bool WriteMemberFile(const std::string& dos_name, MemberSource source, uint32_t dos_date_time,
                     std::string* why) {
  if (!IsValidDosName(dos_name)) {
    *why = "not a valid DOS file name";
    return false;
  }
  // The name is chosen and the file made in one operation of the file
  // table, so that its look at the folder for the one serves the other.
  std::string target;
  int handle = -1;
  int error = kDosOk;
  {
    OneOperation name_and_make;
    target = "./" + HostNameInCurrentFolder(dos_name);
    error = Ops().CreateNew(target.c_str(), false, &handle);
  }
  if (error == kDosOk) return WriteNewFile(target, handle, source, dos_date_time, why);
  if (error != kDosFileExists) {
    *why = "cannot create: " + ErrnoText(errno);
    return false;
  }
  return ReplaceEntry(target, source, dos_date_time, why);
}

bool WriteMemberFile(const std::string& dos_name, std::string_view bytes, uint32_t dos_date_time,
                     std::string* why) {
  WholeBytes whole{bytes};
  return WriteMemberFile(dos_name, MemberSource{&whole, FillFromBytes}, dos_date_time, why);
}

}  // namespace hpw::tool
