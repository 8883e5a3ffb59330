// Text and record files over the platform's table of file operations.
#include "platform/dos_file.h"

#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/failure_report.h"
#include "platform/file_ops.h"
#include "platform/name_index.h"
#include "platform/outbound_guard.h"

namespace hpw {

namespace {

constexpr size_t kWriteBufferBytes = 16384;

// Every operation's answer passes through here, so that a run-time error
// can say what failed on which file.
int Noted(const char* operation, std::string_view dos_name, int error) {
  NoteOperation(operation, dos_name, error);
  return error;
}

// Resolves a DOS name for an operation on an existing entry.
int ResolveExisting(std::string_view dos_name, std::string* host_path) {
  ResolvedPath path = ResolveDosPath(dos_name);
  if (path.Error != 0) return path.Error;
  if (!path.Exists) return kDosFileNotFound;
  *host_path = path.HostPath;
  return kDosOk;
}

// Resolves a DOS name for an entry that may be created (in upper case).
int ResolveForCreate(std::string_view dos_name, std::string* host_path) {
  ResolvedPath path = ResolveDosPath(dos_name);
  if (path.Error != 0) return path.Error;
  *host_path = path.HostPath;
  return kDosOk;
}

// The host path of a name of the current folder as it is spelt: a plain
// name in upper case, the spelling DOS creates and the one its look-up
// tries first. False for any other name (with a drive, a folder or a
// wildcard, or in other letters), or outside every drive.
bool SpeltHere(std::string_view dos_name, std::string* host_path) {
  if (dos_name.empty() || dos_name == "." || dos_name == ".." ||
      dos_name.find_first_of("\\/:*?") != std::string_view::npos ||
      DosUpper(dos_name) != dos_name) {
    return false;
  }
  DosLocation here;
  std::string folder;
  if (!CurrentDosLocation(&here) || ActiveFileOps().CurrentDir(&folder) != kDosOk) return false;
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  *host_path = folder + std::string(dos_name);
  return true;
}

// Runs an operation on an existing entry. A name of the current folder is
// first tried as it is spelt: the operation itself then tells whether the
// entry is there, and the entry is looked up in its other spellings only
// when it is not. Looking first would add nothing: the look-up chooses that
// spelling first too.
template <typename Operation>
int OnExistingEntry(std::string_view dos_name, Operation operation) {
  std::string host_path;
  if (SpeltHere(dos_name, &host_path)) {
    const int error = operation(host_path);
    if (!IsAbsence(error)) return error;
  }
  if (const int error = ResolveExisting(dos_name, &host_path)) return error;
  return operation(host_path);
}

// True when no entry of the folder is a spelling of the DOS name, as the
// folder's name index tells it.
bool NoSpellingIn(const std::string& host_path, std::string_view dos_name) {
  const std::string folder = host_path.substr(0, host_path.size() - dos_name.size() - 1);
  std::string ignored;
  return FindFoldedName(folder.empty() ? std::string("/") : folder, dos_name, &ignored) ==
         kDosFileNotFound;
}

// The host path for an entry that is to be made under a name of the current
// folder, or renamed to it, when no entry has that name in any spelling:
// the folder's index answers for the other spellings, and the operation
// itself for the spelling it makes (a rename never takes the place of an
// entry, a create makes a new file only where none is). False when an
// entry may be there, or for a name SpeltHere refuses.
bool NewHere(std::string_view dos_name, std::string* host_path) {
  return SpeltHere(dos_name, host_path) && NoSpellingIn(*host_path, dos_name);
}

// Makes the file, or empties the one of that name as DOS does; a name new
// in the current folder needs no look-up.
int CreateOrEmpty(std::string_view dos_name, int* handle) {
  std::string host_path;
  if (!NewHere(dos_name, &host_path)) {
    if (const int error = ResolveForCreate(dos_name, &host_path)) return error;
  }
  return ActiveFileOps().Open(host_path.c_str(), kOpenCreate, handle);
}

long FillFromHandle(void* context, char* buffer, size_t size, int* error) {
  TextFile* file = static_cast<TextFile*>(context);
  size_t got = 0;
  int result = ActiveFileOps().Read(file->Handle, buffer, size, &got);
  if (result != 0) {
    *error = result;
    return -1;
  }
  return static_cast<long>(got);
}

int FlushPending(TextFile& file) {
  if (file.Pending.empty()) return kDosOk;
  int error = ActiveFileOps().Write(file.Handle, file.Pending.data(), file.Pending.size());
  file.Pending.clear();
  return error;
}

// Sends whole buffers' worth of the pending text and keeps the rest, so
// that the file grows in steps the host writes most cheaply.
int FlushWholeBuffers(TextFile& file) {
  const size_t whole = file.Pending.size() - file.Pending.size() % kWriteBufferBytes;
  int error = ActiveFileOps().Write(file.Handle, file.Pending.data(), whole);
  file.Pending.erase(0, whole);
  return error;
}

int OpenText(TextFile& file, OpenIntent intent) {
  if (file.Mode != kTextClosed) CloseText(file);
  OneOperation operation;
  const int error = intent == kOpenCreate
                        ? CreateOrEmpty(file.Name, &file.Handle)
                        : OnExistingEntry(file.Name, [&](const std::string& host_path) {
                            return ActiveFileOps().Open(host_path.c_str(), intent, &file.Handle);
                          });
  if (error != 0) return error;
  if (intent == kOpenRead) {
    file.Mode = kTextReading;
    file.Reader = std::make_unique<LineReader>();
    InitLineReader(*file.Reader, ByteSource{&file, FillFromHandle});
  } else {
    file.Mode = kTextWriting;
    file.Pending.clear();
  }
  return kDosOk;
}

}  // namespace

void AssignText(TextFile& file, std::string_view dos_name) {
  file.Name = std::string(dos_name);
  file.Handle = -1;
  file.Mode = kTextClosed;
  file.Reader.reset();
  file.Pending.clear();
}

int ResetText(TextFile& file) { return Noted("cannot open", file.Name, OpenText(file, kOpenRead)); }
int RewriteText(TextFile& file) {
  return Noted("cannot create", file.Name, OpenText(file, kOpenCreate));
}
int AppendText(TextFile& file) {
  return Noted("cannot open for appending", file.Name, OpenText(file, kOpenAppend));
}

int CloseText(TextFile& file) {
  if (file.Mode == kTextClosed) return kDosFileNotOpen;
  int error = file.Mode == kTextWriting ? FlushPending(file) : kDosOk;
  int close_error = ActiveFileOps().Close(file.Handle);
  file.Mode = kTextClosed;
  file.Handle = -1;
  file.Reader.reset();
  if (error != 0) return Noted("cannot write to", file.Name, error);
  return Noted("cannot close", file.Name, close_error);
}

int EofText(TextFile& file, bool* at_end) {
  if (file.Mode != kTextReading) return kDosFileNotOpen;
  *at_end = LineReaderAtEnd(*file.Reader);
  return Noted("cannot read", file.Name, file.Reader->Error);
}

int ReadWholeLine(TextFile& file, std::string* line) {
  if (file.Mode != kTextReading) return kDosFileNotOpen;
  return Noted("cannot read", file.Name, ReadWholeLine(*file.Reader, line));
}

int ReadLineView(TextFile& file, std::string* scratch, std::string_view* line) {
  if (file.Mode != kTextReading) return kDosFileNotOpen;
  return Noted("cannot read", file.Name, ReadLineView(*file.Reader, scratch, line));
}

int ReadLineHead(TextFile& file, size_t head_size, std::string* scratch, std::string_view* head,
                 bool* cut) {
  if (file.Mode != kTextReading) return kDosFileNotOpen;
  return Noted("cannot read", file.Name, ReadLineHead(*file.Reader, head_size, scratch, head, cut));
}

namespace {

int WritePiece(void* context, std::string_view piece) {
  return WriteText(*static_cast<TextFile*>(context), piece);
}

}  // namespace

int CopyLineRest(TextFile& in, TextFile* out) {
  if (in.Mode != kTextReading) return kDosFileNotOpen;
  return Noted("cannot read", in.Name,
               ReadLineRest(*in.Reader, out, out != nullptr ? WritePiece : nullptr));
}

int CopyLinesWhile(TextFile& in, TextFile& out, LineTest test, size_t* lines) {
  *lines = 0;
  if (in.Mode != kTextReading) return kDosFileNotOpen;
  for (;;) {
    std::string_view run;
    size_t taken = TakeLinesWhile(*in.Reader, test, &run);
    if (in.Reader->Error != 0) return Noted("cannot read", in.Name, in.Reader->Error);
    if (taken == 0) return kDosOk;
    *lines += taken;
    int error = WriteText(out, run);
    if (error != 0) return error;
  }
}

int ReadBoundedLine(TextFile& file, size_t capacity, std::string* line) {
  if (file.Mode != kTextReading) return kDosFileNotOpen;
  return Noted("cannot read", file.Name, ReadBoundedLine(*file.Reader, capacity, line));
}

int WriteText(TextFile& file, std::string_view text) {
  if (file.Mode != kTextWriting) return kDosFileNotOpen;
  file.Pending.append(text);
  if (file.Pending.size() >= kWriteBufferBytes)
    return Noted("cannot write to", file.Name, FlushWholeBuffers(file));
  NoteOperation("", "", kDosOk);
  return kDosOk;
}

int WriteLineEnd(TextFile& file) {
  static constexpr std::string_view kLineEnd("\r\n", 2);
  return WriteText(file, kLineEnd);
}

int OpenRecordFile(RecordFile& file, std::string_view dos_name) {
  file.Name = std::string(dos_name);
  OneOperation operation;
  const int error = OnExistingEntry(dos_name, [&](const std::string& host_path) {
    return ActiveFileOps().Open(host_path.c_str(), kOpenRead, &file.Handle);
  });
  return Noted("cannot open", dos_name, error);
}

int ReadRecord(RecordFile& file, unsigned char record[4]) {
  size_t have = 0;
  while (have < 4) {
    size_t got = 0;
    int error = ActiveFileOps().Read(file.Handle, record + have, 4 - have, &got);
    if (error != 0) return Noted("cannot read", file.Name, error);
    if (got == 0) return Noted("cannot read four bytes of", file.Name, kDosReadPastEnd);
    have += got;
  }
  return Noted("", "", kDosOk);
}

int CloseRecordFile(RecordFile& file) {
  int error = ActiveFileOps().Close(file.Handle);
  file.Handle = -1;
  return Noted("cannot close", file.Name, error);
}

int EraseFile(std::string_view dos_name) {
  OneOperation operation;
  const int error = OnExistingEntry(dos_name, [](const std::string& host_path) {
    return ActiveFileOps().DosErase(host_path.c_str());
  });
  return Noted("cannot erase", dos_name, error);
}

int RenameFile(std::string_view from_dos_name, std::string_view to_dos_name) {
  OneOperation operation;
  std::string to;
  int error = NewHere(to_dos_name, &to) ? kDosOk : ResolveForCreate(to_dos_name, &to);
  if (error == 0) {
    error = OnExistingEntry(from_dos_name, [&to](const std::string& from) {
      return ActiveFileOps().DosRename(from.c_str(), to.c_str());
    });
  }
  if (error != 0) {
    NoteOperation("cannot rename", from_dos_name, error);
    FailedOperation failure = LastFailure();
    failure.Operation = "cannot rename " + failure.DosPath + " to";
    failure.DosPath = FullDosPath(to_dos_name);
    failure.HostPath = ResolveDosPath(to_dos_name).HostPath;
    NoteFailure(std::move(failure));
    return error;
  }
  return Noted("", "", kDosOk);
}

int MakeDir(std::string_view dos_name) {
  OneOperation operation;
  ResolvedPath path = ResolveDosPath(dos_name);
  int error = path.Error != 0 ? path.Error
              : path.Exists   ? kDosAccessDenied
                              : ActiveFileOps().MakeDir(path.HostPath.c_str());
  return Noted("cannot make the folder", dos_name, error);
}

int RemoveDir(std::string_view dos_name) {
  OneOperation operation;
  ResolvedPath path = ResolveDosPath(dos_name);
  int error = path.Error != 0 ? path.Error
              : !path.Exists  ? kDosPathNotFound
                              : ActiveFileOps().RemoveDir(path.HostPath.c_str());
  return Noted("cannot remove the folder", dos_name, error);
}

int ChangeDir(std::string_view dos_name) {
  OneOperation operation;
  ResolvedPath path = ResolveDosPath(dos_name);
  int error = path.Error != 0 ? path.Error
              : !path.Exists  ? kDosPathNotFound
                              : ActiveFileOps().ChangeDir(path.HostPath.c_str());
  return Noted("cannot change to the folder", dos_name, error);
}

int EnterDir(std::string_view dos_name) {
  OneOperation operation;
  ResolvedPath path = ResolveDosPath(dos_name);
  int error = path.Error != 0 ? path.Error
              : !path.Exists  ? kDosPathNotFound
                              : ActiveFileOps().EnterDir(path.HostPath.c_str());
  return Noted("cannot enter the folder", dos_name, error);
}

}  // namespace hpw
