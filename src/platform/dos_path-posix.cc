#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace hpw {

namespace {

struct DriveTable {
  bool Loaded = false;
  std::string Roots[26];   // canonical host folder, "" when not mapped
};

DriveTable g_drives;

DriveTable& Drives() {
  if (!g_drives.Loaded) ReloadDriveTable();
  return g_drives;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// A relative drive folder is taken from the directory the process starts
// in, once, and the variable is given the absolute folder: the programs
// this one starts run in other folders and must find the same drive.
std::string AbsoluteDriveRoot(const std::string& variable, const char* value) {
  std::string root = Canonical(value);
  if (root.empty() || root[0] != '/') {
    char buffer[PATH_MAX];
    const bool known = getcwd(buffer, sizeof buffer) != nullptr;
    root = known ? std::string(buffer) + "/" + value : std::string(value);
  }
  if (value[0] != '/') setenv(variable.c_str(), root.c_str(), 1);
  return root;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string HostCurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  return buffer;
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

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Finds the host entry of folder that DOS knows by name, whatever its case.
bool LookUpEntry(const std::string& folder, const std::string& name, std::string* host_name) {
  std::string prefix = folder.back() == '/' ? folder : folder + "/";
  if (PathExists(prefix + name)) {
    *host_name = name;
    return true;
  }
  const std::string wanted = DosUpper(name);
  if (wanted != name && PathExists(prefix + wanted)) {
    *host_name = wanted;
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  std::string best;
  while (struct dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // Of several host names that fold alike, the smallest wins, as in a search.
    if (DosUpper(candidate) == wanted && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  closedir(dir);
  if (found) *host_name = best;
  return found;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
}

std::string DriveRoot(char drive) {
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
  if (drive < 'A' || drive > 'Z') return std::string();
  return Drives().Roots[drive - 'A'];
}

bool CurrentDosLocation(DosLocation* location) {
  std::string rest;
  char drive = 'C';
  if (!FindDrive(HostCurrentDirectory(), &drive, &rest)) return false;
  location->Drive = drive;
  location->Directory.assign(1, '\\');
  std::vector<std::string> parts = SplitHost(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) location->Directory += "\\";
    location->Directory += DosUpper(parts[i]);
  }
  return true;
}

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
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) close(opened);  // fd was taken in between
    }
  }
}

}  // namespace

void StartDosPlatform(const char* program_name) {
  OpenClosedStandardStreams();
  ReloadDriveTable();
  DosLocation location;
  if (!CurrentDosLocation(&location)) {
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
  ResolvedPath result;
  DosLocation here;
  if (!CurrentDosLocation(&here)) {
    result.Error = kDosPathNotFound;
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
    if (!IsDirectory(folder)) {
      result.Error = kDosPathNotFound;
      result.Exists = false;
      result.HostPath = HostPathAsWritten(folder, components, i);
      return result;
    }
    std::string host_name;
    if (LookUpEntry(folder, component, &host_name)) {
      parts.push_back(host_name);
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
  const ResolvedPath a = ResolveDosPath(dos_path_a);
  const ResolvedPath b = ResolveDosPath(dos_path_b);
  if (a.Error != 0 || b.Error != 0) return false;
  if (a.HostPath == b.HostPath) return true;
  struct stat info_a, info_b;
  if (stat(a.HostPath.c_str(), &info_a) != 0 || stat(b.HostPath.c_str(), &info_b) != 0) return false;
  return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

bool IsDosFolder(std::string_view dos_path) {
  ResolvedPath path = ResolveDosPath(dos_path);
  return path.Error == 0 && path.Exists && IsDirectory(path.HostPath);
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
