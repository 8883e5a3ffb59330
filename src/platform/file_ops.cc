#include "platform/file_ops.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace hpw {

namespace {

struct ArmedFault {
  FileOpKind Kind;
  int CallsLeft;   // the fault strikes when this reaches 0
  int Error;
  int Nth = 0;     // as armed, for the line that tells of the strike
  bool Tell = false;
};

const FileOps* g_installed = nullptr;
std::vector<ArmedFault> g_faults;

// Counts the call of a kind and answers the error of a fault that strikes now.
int FaultFor(FileOpKind kind) {
  int error = 0;
  for (auto it = g_faults.begin(); it != g_faults.end();) {
    if (it->Kind == kind && --it->CallsLeft == 0) {
      error = it->Error;
      if (it->Tell) {
        std::fprintf(stderr, "test fault: call %d of kind %d answered error %d\n", it->Nth, kind, error);
      }
      it = g_faults.erase(it);
    } else {
      ++it;
    }
  }
  return error;
}

const FileOps& Base() { return g_installed != nullptr ? *g_installed : PosixFileOps(); }

int FaultyOpen(const char* path, OpenIntent intent, int* handle) {
  if (int e = FaultFor(kOpOpen)) return e;
  return Base().Open(path, intent, handle);
}
int FaultyRead(int handle, void* buffer, size_t size, size_t* got) {
  if (int e = FaultFor(kOpRead)) return e;
  return Base().Read(handle, buffer, size, got);
}
int FaultyWrite(int handle, const void* buffer, size_t size) {
  if (int e = FaultFor(kOpWrite)) return e;
  return Base().Write(handle, buffer, size);
}
int FaultyClose(int handle) {
  if (int e = FaultFor(kOpClose)) {
    Base().Close(handle);
    return e;
  }
  return Base().Close(handle);
}
int FaultyErase(const char* path) {
  if (int e = FaultFor(kOpErase)) return e;
  return Base().Erase(path);
}
int FaultyRename(const char* from, const char* to) {
  if (int e = FaultFor(kOpRename)) return e;
  return Base().Rename(from, to);
}
int FaultyMakeDir(const char* path) {
  if (int e = FaultFor(kOpMakeDir)) return e;
  return Base().MakeDir(path);
}
int FaultyRemoveDir(const char* path) {
  if (int e = FaultFor(kOpRemoveDir)) return e;
  return Base().RemoveDir(path);
}
int FaultyChangeDir(const char* path) {
  if (int e = FaultFor(kOpChangeDir)) return e;
  return Base().ChangeDir(path);
}

int FaultyEnterDir(const char* path) {
  if (int e = FaultFor(kOpEnterDir)) return e;
  return Base().EnterDir(path);
}
int FaultyIdentify(const char* path, FileIdentity* identity) {
  if (int e = FaultFor(kOpIdentify)) return e;
  return Base().Identify(path, identity);
}
int FaultyLockFolder(const char* path, int* holder) {
  if (int e = FaultFor(kOpLockFolder)) return e;
  return Base().LockFolder(path, holder);
}

const FileOps kFaultyFileOps = {FaultyOpen,      FaultyRead,     FaultyWrite,     FaultyClose,
                                FaultyErase,     FaultyRename,   FaultyMakeDir,   FaultyRemoveDir,
                                FaultyChangeDir, FaultyEnterDir, FaultyIdentify, FaultyLockFolder};

}  // namespace

const FileOps& ActiveFileOps() {
  if (!g_faults.empty()) return kFaultyFileOps;
  return Base();
}

void InstallFileOps(const FileOps* ops) { g_installed = ops; }

void InjectFault(FileOpKind kind, int nth, int dos_error) {
  if (nth < 1) nth = 1;
  g_faults.push_back(ArmedFault{kind, nth, dos_error});
}

void ClearFaults() { g_faults.clear(); }

int ArmedFaultCount() { return static_cast<int>(g_faults.size()); }

void ArmFaultFromEnvironment() {
  const std::string value = GetEnvironment("HPW_TEST_FAULT");
  RemoveEnvironment("HPW_TEST_FAULT");
  if (value.empty()) return;
  int kind = -1, nth = 0, error = 0, used = 0;
  if (std::sscanf(value.c_str(), "%d,%d,%d%n", &kind, &nth, &error, &used) != 3 ||
      used != static_cast<int>(value.size()) || kind < 0 || kind >= kOpKindCount || nth < 1 ||
      error <= 0) {
    std::fprintf(stderr, "test fault: HPW_TEST_FAULT=%s is not KIND,NTH,ERROR; no fault armed\n",
                 value.c_str());
    return;
  }
  g_faults.push_back(ArmedFault{static_cast<FileOpKind>(kind), nth, error, nth, true});
}

}  // namespace hpw
