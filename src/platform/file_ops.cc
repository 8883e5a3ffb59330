#include "platform/file_ops.h"

#include <string>

#include "platform/dos_error.h"
#include "platform/file_ops_layers.h"
#include "platform/name_index.h"

namespace hpw {

namespace {

const char* const kFileOpNames[] = {
#define HPW_FILE_OP_NAME(name) #name,
    HPW_FILE_OPERATIONS(HPW_FILE_OP_NAME)
#undef HPW_FILE_OP_NAME
};
static_assert(sizeof kFileOpNames / sizeof kFileOpNames[0] == kOpKindCount);

const FileOps* g_installed = nullptr;

// The host's current directory as last asked, until it may have changed.
struct CurrentDirCache {
  bool Known = false;
  std::string HostPath;
};
CurrentDirCache g_current_dir;

const FileOps& Below() { return IndexKeepingFileOps(); }

// The current directory changes only through ChangeDir and EnterDir, so it
// is asked of the host once per change rather than once per path resolved.
int CachedCurrentDir(std::string* path) {
  if (g_current_dir.Known) {
    *path = g_current_dir.HostPath;
    return kDosOk;
  }
  int error = Below().CurrentDir(path);
  if (error == 0) g_current_dir = CurrentDirCache{true, *path};
  return error;
}
int ForgettingChangeDir(const char* path) {
  g_current_dir.Known = false;  // even a failed change may have moved
  return Below().ChangeDir(path);
}
int ForgettingEnterDir(const char* path) {
  g_current_dir.Known = false;
  return Below().EnterDir(path);
}

constexpr FileOps CurrentDirCachingTable() {
  FileOps ops = HandingOnTo<Below>();
  ops.CurrentDir = CachedCurrentDir;
  ops.ChangeDir = ForgettingChangeDir;
  ops.EnterDir = ForgettingEnterDir;
  return ops;
}

constexpr FileOps kActiveFileOps = CurrentDirCachingTable();

char FoldedLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const FileOps& InstalledFileOps() { return g_installed != nullptr ? *g_installed : PosixFileOps(); }

#ifndef HPW_TEST_HOOKS
// Without the test hooks no call is failed on purpose.
const FileOps& FaultingFileOps() { return InstalledFileOps(); }
#endif

const FileOps& ActiveFileOps() { return kActiveFileOps; }

void InstallFileOps(const FileOps* ops) {
  g_installed = ops;
  g_current_dir.Known = false;
  ForgetFolderIndexes();
}

void ForgetCurrentDirectory() { g_current_dir.Known = false; }

const char* FileOpName(FileOpKind kind) {
  return kind >= 0 && kind < kOpKindCount ? kFileOpNames[kind] : "?";
}

bool FileOpKindNamed(std::string_view name, FileOpKind* kind) {
  for (int k = 0; k < kOpKindCount; ++k) {
    const std::string_view candidate = kFileOpNames[k];
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      same = FoldedLetter(candidate[i]) == FoldedLetter(name[i]);
    }
    if (same) {
      *kind = static_cast<FileOpKind>(k);
      return true;
    }
  }
  return false;
}

}  // namespace hpw
