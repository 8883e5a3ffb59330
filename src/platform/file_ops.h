// Every host file-system call of the platform layer and of the archivers
// goes through one table of operations, so that another platform can stand
// in and a test can make the n-th call of a kind fail with a chosen DOS
// error. Each operation answers a DOS error number, 0 on success; the POSIX
// operations leave the host's errno as the call set it, and a fault sets one
// that matches its DOS error, so that callers that word their own reasons
// keep doing so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// An open never waits for another program: a pipe without a writer or
// reader, a device, a socket answer at once. kOpenRead reads a file's bytes
// and opens a regular file only (kDosNotRegularFile for any other entry,
// looked at before a byte is read); kOpenCreate and kOpenAppend write a
// file or a device such as /dev/null, never a pipe or a socket
// (kDosNotRegularFile). kOpenReadStream reads whatever the entry is, for
// the standard streams' /dev/null.
enum OpenIntent { kOpenRead, kOpenCreate, kOpenAppend, kOpenReadStream };

// What the host knows of an entry, as far as anything here asks.
struct HostFileInfo {
  bool IsDirectory = false;
  bool IsRegular = false;
  bool IsLink = false;  // only from LinkStat
  uint32_t Mode = 0;    // permission bits
  uint64_t Size = 0;
  int64_t ModifiedSeconds = 0;
  // Enough to tell one entry from another, and a folder from its state
  // before an entry was added, removed or renamed in it.
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;
  uint32_t Owner = 0;  // the host's user and group numbers
  uint32_t Group = 0;
};

struct FileOps {
  int (*Open)(const char* host_path, OpenIntent intent, int* handle);
  // *got 0 at the end of the file; an error of the device is
  // kDosReadFault, never taken for the end.
  int (*Read)(int handle, void* buffer, size_t size, size_t* got);
  int (*Write)(int handle, const void* buffer, size_t size);
  int (*Close)(int handle);
  // Erase and rename as DOS does them: DosErase refuses a folder and a
  // read-only file, DosRename never takes the place of an existing entry
  // (access denied). The host's own unlink and rename are Unlink and
  // Replace below.
  int (*DosErase)(const char* host_path);
  int (*DosRename)(const char* from_host_path, const char* to_host_path);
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
  // The entry a path names, through symbolic links (Stat) or not (LinkStat).
  int (*Stat)(const char* host_path, HostFileInfo* info);
  int (*LinkStat)(const char* host_path, HostFileInfo* info);
  int (*HandleStat)(int handle, HostFileInfo* info);
  // Every name in a folder but "." and "..", in the host's order.
  int (*ReadFolder)(const char* host_path, std::vector<std::string>* names);
  int (*CurrentDir)(std::string* host_path);
  int (*RealPath)(const char* host_path, std::string* canonical);
  // What the archivers need beyond DOS semantics. CreateNew makes a file
  // that must not exist yet (kDosFileExists when it does), never through a
  // symbolic link; owner_only gives it mode 0600 instead of 0666 less the
  // umask. OpenNoFollow opens for reading, refusing a symbolic link. Lock
  // takes an exclusive lock without waiting (kDosAccessDenied when another
  // holds one). Unlink and Replace are the host's own unlink and rename,
  // beside DosErase and DosRename: no read-only check, and Replace takes
  // the place of an existing entry.
  int (*CreateNew)(const char* host_path, bool owner_only, int* handle);
  // Makes a file without a name in the folder of host_path (which it does
  // not name), open for reading and writing with mode 0600: only LinkOpen
  // gives it a name, so a process killed before then leaves nothing. An
  // error where the host makes no such files in that folder (errno
  // EOPNOTSUPP or EISDIR), as for the usual failures.
  int (*CreateUnnamed)(const char* host_path, int* handle);
  // Gives an open file (one CreateUnnamed made, or any) the name host_path
  // too, never in place of an entry there: kDosFileExists when one is.
  int (*LinkOpen)(int handle, const char* host_path);
  int (*OpenNoFollow)(const char* host_path, int* handle);
  int (*Lock)(int handle);
  int (*Sync)(int handle);
  int (*SetMode)(int handle, uint32_t mode);
  int (*SetTimes)(int handle, int64_t seconds);
  int (*Unlink)(const char* host_path);
  int (*Replace)(const char* from_host_path, const char* to_host_path);
  // Moves the file position (whence as lseek takes it) and answers it.
  int (*Seek)(int handle, int64_t offset, int whence, int64_t* position);
  // Swaps two existing entries in one step; kDosFileNotFound when either
  // is missing, and then nothing moved.
  int (*Exchange)(const char* a_host_path, const char* b_host_path);
  // Gives an open file the host's user and group numbers.
  int (*SetOwner)(int handle, uint32_t owner, uint32_t group);
  // A named mark kept with an open file (a user extended attribute on the
  // host): kDosAccessDenied where the file system keeps none, and for
  // ReadMark kDosFileNotFound when the file has no mark of that name.
  int (*SetMark)(int handle, const char* name, const std::string& value);
  int (*ReadMark)(int handle, const char* name, std::string* value);
  // Takes (take = true) or gives up a write lease on an open file: granted
  // only while no other process has the file open; kDosLockViolation while
  // one has it open for writing, kDosSharingViolation while others have it
  // open for reading only; another error when the host cannot lease this
  // file (another owner's, a file system without leases). A lease taken is
  // only ever given up, never waited on by anyone. Refused, the lease may
  // leave a read lease of its own on the handle where the host would not
  // give that up: a caller closes the handle on these answers.
  int (*Lease)(int handle, bool take);
  // 0 when the process may run the file as a program.
  int (*CanExecute)(const char* host_path);
};

const FileOps& PosixFileOps();

// The table every caller uses: it hands each call on to the installed
// table (the POSIX one unless a test installed another), keeping the name
// indexes and the current folder current on the way, and in test builds
// failing the calls a test armed (platform/fault_injection.h).
const FileOps& ActiveFileOps();
void InstallFileOps(const FileOps* ops);  // nullptr: back to POSIX

// The operations of the table, in the order of its fields. The fault kinds
// and their names are made from this one list; the tables name each
// operation they fill (designated initialisers, which C++ takes only in the
// fields' order), so a field added to FileOps and not here, or here in
// another place, does not compile.
#define HPW_FILE_OPERATIONS(X) \
  X(Open)                      \
  X(Read)                      \
  X(Write)                     \
  X(Close)                     \
  X(DosErase)                  \
  X(DosRename)                 \
  X(MakeDir)                   \
  X(RemoveDir)                 \
  X(ChangeDir)                 \
  X(EnterDir)                  \
  X(Identify)                  \
  X(LockFolder)                \
  X(Stat)                      \
  X(LinkStat)                  \
  X(HandleStat)                \
  X(ReadFolder)                \
  X(CurrentDir)                \
  X(RealPath)                  \
  X(CreateNew)                 \
  X(CreateUnnamed)             \
  X(LinkOpen)                  \
  X(OpenNoFollow)              \
  X(Lock)                      \
  X(Sync)                      \
  X(SetMode)                   \
  X(SetTimes)                  \
  X(Unlink)                    \
  X(Replace)                   \
  X(Seek)                      \
  X(Exchange)                  \
  X(SetOwner)                  \
  X(SetMark)                   \
  X(ReadMark)                  \
  X(Lease)                     \
  X(CanExecute)

// One kind per operation, kOpOpen, kOpRead, ...
enum FileOpKind {
#define HPW_FILE_OP_KIND(name) kOp##name,
  HPW_FILE_OPERATIONS(HPW_FILE_OP_KIND)
#undef HPW_FILE_OP_KIND
      kOpKindCount
};

static_assert(sizeof(FileOps) == kOpKindCount * sizeof(void (*)()),
              "every field of FileOps is named in HPW_FILE_OPERATIONS");

// The operation's name as the list spells it ("Open", "Stat"); "?" for a
// number that names none.
const char* FileOpName(FileOpKind kind);

// The kind the name spells, compared without regard to case; false when
// none does.
bool FileOpKindNamed(std::string_view name, FileOpKind* kind);

// The table asks the host for the current directory once per ChangeDir;
// code that changes it past the table (a test's own chdir) says so here.
void ForgetCurrentDirectory();

}  // namespace hpw
