// Every host file-system call of the platform layer goes through one table of
// operations, so that another platform can stand in and a test can make the
// n-th call of a kind fail with a chosen DOS error. Each operation answers a
// DOS error number, 0 on success.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hpw {

// What tells one file from another, and one state of a file from a later
// one: a file replaced under the same name has another inode, one written
// in place another size or modification time. A symbolic link is described
// as the link itself.
struct FileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedSeconds = 0;
  int64_t ModifiedNanoseconds = 0;
  bool IsLink = false;
};

enum OpenIntent { kOpenRead, kOpenCreate, kOpenAppend };

struct FileOps {
  int (*Open)(const char* host_path, OpenIntent intent, int* handle);
  int (*Read)(int handle, void* buffer, size_t size, size_t* got);
  int (*Write)(int handle, const void* buffer, size_t size);
  int (*Close)(int handle);
  int (*Erase)(const char* host_path);
  int (*Rename)(const char* from_host_path, const char* to_host_path);
  int (*MakeDir)(const char* host_path);
  int (*RemoveDir)(const char* host_path);
  int (*ChangeDir)(const char* host_path);
  // Changes into a folder only when the name is the folder itself: a
  // symbolic link answers 5 and is not followed.
  int (*EnterDir)(const char* host_path);
  int (*Identify)(const char* host_path, FileIdentity* identity);
  // Takes an exclusive lock on a folder that lasts as long as the process;
  // 33 (lock violation) with *holder set to its process id (0 when unknown) when another
  // process holds it.
  int (*LockFolder)(const char* host_path, int* holder);
};

const FileOps& PosixFileOps();

// The table in use; the POSIX one unless a test installed another.
const FileOps& ActiveFileOps();
void InstallFileOps(const FileOps* ops);  // nullptr: back to POSIX

enum FileOpKind {
  kOpOpen, kOpRead, kOpWrite, kOpClose, kOpErase, kOpRename,
  kOpMakeDir, kOpRemoveDir, kOpChangeDir, kOpEnterDir, kOpIdentify, kOpLockFolder, kOpKindCount
};

// Makes the nth call (counting from 1, from now on) of the given kind answer
// dos_error without touching the host. Several faults may be armed at once.
void InjectFault(FileOpKind kind, int nth, int dos_error);
void ClearFaults();

// How many armed faults have not struck yet.
int ArmedFaultCount();

// For tests of a whole program only: arms the fault that the environment
// variable HPW_TEST_FAULT names as "KIND,NTH,ERROR" (a FileOpKind's number,
// the call counting from 1, the DOS error it answers), and removes the
// variable so that the programs this one starts run without it. When the
// fault strikes, a line on standard error says so. Unset or empty: nothing
// is armed; a value of another form is refused on standard error.
void ArmFaultFromEnvironment();

}  // namespace hpw
