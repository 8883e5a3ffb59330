#include "platform/dos_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/file_ops.h"
#include "platform/name_index.h"
#include "platform/outbound_guard.h"

namespace hpw {

namespace {

struct DriveTable {
  bool Loaded = false;
  std::string Roots[26];  // canonical host folder, "" when not mapped
};

DriveTable g_drives;

DriveTable& Drives() {
  if (!g_drives.Loaded) ReloadDriveTable();
  return g_drives;
}

std::string Canonical(const std::string& path) {
  std::string resolved;
  if (ActiveFileOps().RealPath(path.c_str(), &resolved) != 0) return path;
  return resolved;
}

// A relative drive folder is taken from the directory the process starts
// in, once, and the variable is given the absolute folder: the programs
// this one starts run in other folders and must find the same drive.
std::string AbsoluteDriveRoot(const std::string& variable, const char* value) {
  std::string root = Canonical(value);
  if (root.empty() || root[0] != '/') {
    std::string here;
    const bool known = ActiveFileOps().CurrentDir(&here) == kDosOk;
    root = known ? here + "/" + value : std::string(value);
  }
  if (value[0] != '/') setenv(variable.c_str(), root.c_str(), 1);
  return root;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Answers a DOS error when the host cannot say.
int HostCurrentDirectory(std::string* host_path) { return ActiveFileOps().CurrentDir(host_path); }

std::string HostCurrentDirectory() {
  std::string path;
  if (HostCurrentDirectory(&path) != 0) path.clear();
  return path;
}

// The part of host_path below root ("" for the root itself), or false when
// host_path does not lie inside root.
bool BelowRoot(const std::string& root, const std::string& host_path, std::string* rest) {
  if (root == "/") {
    *rest = host_path.size() > 1 ? host_path.substr(1) : std::string();
    return true;
  }
  if (host_path.compare(0, root.size(), root) != 0) return false;
  if (host_path.size() == root.size()) {
    rest->clear();
    return true;
  }
  if (host_path[root.size()] != '/') return false;
  *rest = host_path.substr(root.size() + 1);
  return true;
}

// The drive whose folder holds host_path most closely, with the rest.
bool FindDrive(const std::string& host_path, char* drive, std::string* rest) {
  size_t best_length = 0;
  bool found = false;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = Drives().Roots[i];
    std::string below;
    if (root.empty() || !BelowRoot(root, host_path, &below)) continue;
    if (!found || root.size() > best_length) {
      found = true;
      best_length = root.size();
      *drive = static_cast<char>('A' + i);
      *rest = below;
    }
  }
  return found;
}

std::vector<std::string> SplitHost(const std::string& rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    if (slash > start) parts.push_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const std::string& part : parts) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += part;
  }
  return path;
}

// Answers 0 when path is a folder, kDosPathNotFound when it is not there or
// not a folder, or the host's error; *info is what the host said of it.
int CheckDirectory(const std::string& path, HostFileInfo* info) {
  int error = ActiveFileOps().Stat(path.c_str(), info);
  if (IsAbsence(error) || (error == 0 && !info->IsDirectory)) return kDosPathNotFound;
  return error;
}

int CheckDirectory(const std::string& path) {
  HostFileInfo info;
  return CheckDirectory(path, &info);
}

// True when the name as written and its upper-case spelling are every
// host name that folds to it: a name with no letter has one spelling, one
// with a single letter two. The work folder x is such a name, so the
// common question whether it is there needs no read of its folder.
bool EverySpellingLookedAt(const std::string& name, const std::string& upper) {
  int letters = 0;
  for (char c : upper) letters += c >= 'A' && c <= 'Z' ? 1 : 0;
  return letters == 0 || (letters == 1 && name != upper);
}

// Finds the host entry of folder that DOS knows by name, whatever its case:
// the name as given, else its upper-case spelling, else the smallest host
// name that folds to it. Answers 0, kDosFileNotFound, kDosPathNotFound
// when folder is not one, or the host's error. The entry is looked at
// through the folder, which answers for the folder too (a missing folder
// or one that is not a folder has no entry); the folder itself is looked
// at only when neither spelling is there.
int LookUpEntry(const std::string& folder, const std::string& name, std::string* host_name) {
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  HostFileInfo info;
  int error = ActiveFileOps().LinkStat((prefix + name).c_str(), &info);
  if (error == 0) {
    *host_name = name;
    return kDosOk;
  }
  if (!IsAbsence(error)) return error;
  const std::string wanted = DosUpper(name);
  if (wanted != name) {
    error = ActiveFileOps().LinkStat((prefix + wanted).c_str(), &info);
    if (error == 0) {
      *host_name = wanted;
      return kDosOk;
    }
    if (!IsAbsence(error)) return error;
  }
  HostFileInfo folder_now;
  error = CheckDirectory(folder, &folder_now);
  if (error != 0) return error;
  if (EverySpellingLookedAt(name, wanted)) return kDosFileNotFound;
  error = FindFoldedName(folder, folder_now, wanted, host_name);
  // A folder that cannot be read holds nothing DOS can name.
  return error == kDosPathNotFound ? kDosFileNotFound : error;
}

// Where a path that cannot be resolved would lie: the folder reached so
// far, then the rest of the components as they were written. Only for
// telling the user which host folder is missing.
std::string HostPathAsWritten(const std::string& folder, const std::vector<std::string>& components,
                              size_t first_missing) {
  std::vector<std::string> rest(components.begin() + static_cast<std::ptrdiff_t>(first_missing),
                                components.end());
  return JoinHost(folder, rest);
}

}  // namespace

void ReloadDriveTable() {
  // The drive folders are found as any folder is, whatever the old table
  // guarded.
  GuardOutboundsOf({});
  bool any = false;
  for (int i = 0; i < 26; ++i) {
    std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + i);
    const char* value = std::getenv(variable.c_str());
    g_drives.Roots[i].clear();
    if (value != nullptr && *value != '\0') {
      g_drives.Roots[i] = AbsoluteDriveRoot(variable, value);
      any = true;
    }
  }
  if (!any) g_drives.Roots['C' - 'A'].assign(1, '/');
  g_drives.Loaded = true;
  GuardOutboundsOf(std::vector<std::string>(std::begin(g_drives.Roots), std::end(g_drives.Roots)));
  // A new table comes with new folders, perhaps where old ones were.
  ForgetCurrentDirectory();
  ForgetFolderIndexes();
}

std::string DriveRoot(char drive) {
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
  if (drive < 'A' || drive > 'Z') return std::string();
  return Drives().Roots[drive - 'A'];
}

namespace {

// Answers 0, kDosPathNotFound when the current directory lies outside every
// drive, or the host's error.
int FindCurrentLocation(DosLocation* location) {
  std::string here, rest;
  char drive = 'C';
  int error = HostCurrentDirectory(&here);
  if (error != 0) return error;
  if (!FindDrive(here, &drive, &rest)) return kDosPathNotFound;
  location->Drive = drive;
  location->Directory.assign(1, '\\');
  std::vector<std::string> parts = SplitHost(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) location->Directory += "\\";
    location->Directory += DosUpper(parts[i]);
  }
  return kDosOk;
}

}  // namespace

bool CurrentDosLocation(DosLocation* location) { return FindCurrentLocation(location) == 0; }

std::string CurrentDosDirectory() {
  DosLocation location;
  if (!CurrentDosLocation(&location)) return std::string();
  return std::string(1, location.Drive) + ":" + location.Directory;
}

namespace {

// A program started with standard input, output or error closed would hand
// that number to the first file it opens, and then write screen text or
// reports into it: such a stream is opened on /dev/null instead.
void OpenClosedStandardStreams() {
  const FileOps& ops = ActiveFileOps();
  for (int fd = 0; fd <= 2; ++fd) {
    HostFileInfo info;
    if (ops.HandleStat(fd, &info) != kDosOk && errno == EBADF) {
      int opened = -1;
      if (ops.Open("/dev/null", fd == 0 ? kOpenReadStream : kOpenAppend, &opened) != kDosOk)
        continue;
      if (opened != fd) ops.Close(opened);  // fd was taken in between
    }
  }
}

}  // namespace

void StartDosPlatform(const char* program_name) {
  OpenClosedStandardStreams();
  ReloadDriveTable();
  DosLocation location;
  if (!CurrentDosLocation(&location)) {
    // A drive whose folder is not there is the likelier slip, and the one
    // to name.
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      const std::string& root = g_drives.Roots[drive - 'A'];
      HostFileInfo info;
      if (root.empty() || (ActiveFileOps().Stat(root.c_str(), &info) == kDosOk && info.IsDirectory))
        continue;
      std::fprintf(stderr,
                   "%s: DOSDRIVE_%c names %s, which is not a folder on this host; set it to the "
                   "host folder of drive %c:\n",
                   program_name, drive, root.c_str(), drive);
      std::exit(3);
    }
    std::fprintf(stderr,
                 "%s: the current directory %s lies outside every DOS drive; "
                 "map a drive to a folder that holds it (DOSDRIVE_C=/path)\n",
                 program_name, HostCurrentDirectory().c_str());
    std::exit(3);
  }
}

void SplitDosPath(std::string_view dos_path, std::string* folder, std::string* name) {
  size_t cut = dos_path.find_last_of("\\/");
  if (cut == std::string_view::npos && dos_path.size() >= 2 && dos_path[1] == ':') cut = 1;
  if (cut == std::string_view::npos) {
    folder->clear();
    *name = std::string(dos_path);
    return;
  }
  *folder = std::string(dos_path.substr(0, cut + 1));
  *name = std::string(dos_path.substr(cut + 1));
}

ResolvedPath ResolveDosPath(std::string_view dos_path) {
  OneOperation operation;
  ResolvedPath result;
  DosLocation here;
  if (int error = FindCurrentLocation(&here)) {
    result.Error = error;
    return result;
  }
  char drive = here.Drive;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    drive = DosUpper(dos_path.substr(0, 1))[0];
    dos_path.remove_prefix(2);
  }
  const std::string root = DriveRoot(drive);
  if (root.empty()) {
    result.Error = kDosPathNotFound;
    return result;
  }
  std::vector<std::string> parts;
  const bool absolute = !dos_path.empty() && IsSeparator(dos_path[0]);
  if (!absolute && drive == here.Drive) {
    std::string rest;
    char ignored;
    FindDrive(HostCurrentDirectory(), &ignored, &rest);
    parts = SplitHost(rest);
  }

  std::vector<std::string> components;
  size_t start = 0;
  while (start <= dos_path.size()) {
    size_t end = dos_path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = dos_path.size();
    if (end > start) components.emplace_back(dos_path.substr(start, end - start));
    start = end + 1;
  }

  result.Exists = true;
  result.DosName = parts.empty() ? std::string() : DosUpper(parts.back());
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    const bool last = i + 1 == components.size();
    if (component == ".") continue;
    if (component == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    const std::string folder = JoinHost(root, parts);
    std::string host_name;
    int error = LookUpEntry(folder, component, &host_name);
    if (error == 0) {
      parts.push_back(host_name);
    } else if (error != kDosFileNotFound) {
      result.Error = error;
      result.Exists = false;
      result.HostPath = HostPathAsWritten(folder, components, i);
      return result;
    } else if (last) {
      parts.push_back(DosUpper(component));
      result.Exists = false;
    } else {
      result.Error = kDosPathNotFound;
      result.Exists = false;
      result.HostPath = HostPathAsWritten(folder, components, i);
      return result;
    }
    result.DosName = DosUpper(component);
  }
  result.HostPath = JoinHost(root, parts);
  return result;
}

bool SameDosFile(std::string_view dos_path_a, std::string_view dos_path_b) {
  OneOperation operation;
  const ResolvedPath a = ResolveDosPath(dos_path_a);
  const ResolvedPath b = ResolveDosPath(dos_path_b);
  if (a.Error != 0 || b.Error != 0) return false;
  if (a.HostPath == b.HostPath) return true;
  HostFileInfo info_a, info_b;
  if (ActiveFileOps().Stat(a.HostPath.c_str(), &info_a) != 0 ||
      ActiveFileOps().Stat(b.HostPath.c_str(), &info_b) != 0) {
    return false;
  }
  return info_a.Device == info_b.Device && info_a.Inode == info_b.Inode;
}

bool IsDosFolder(std::string_view dos_path) {
  OneOperation operation;
  ResolvedPath path = ResolveDosPath(dos_path);
  return path.Error == 0 && path.Exists && CheckDirectory(path.HostPath) == kDosOk;
}

std::string FullDosPath(std::string_view dos_path) {
  DosLocation here;
  if (!CurrentDosLocation(&here)) return std::string(dos_path);
  std::string drive(1, here.Drive);
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    drive = DosUpper(dos_path.substr(0, 1));
    dos_path.remove_prefix(2);
    if (drive[0] != here.Drive) return drive + ":" + std::string(dos_path);
  }
  if (!dos_path.empty() && IsSeparator(dos_path[0])) return drive + ":" + std::string(dos_path);
  std::string folder = here.Directory;
  if (folder.back() != '\\') folder += '\\';
  return drive + ":" + folder + std::string(dos_path);
}

}  // namespace hpw
