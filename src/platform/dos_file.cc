// Text and record files over the platform's table of file operations.
#include "platform/dos_file.h"

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/failure_report.h"
#include "platform/file_ops.h"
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
  std::string host_path;
  int error = intent == kOpenCreate ? ResolveForCreate(file.Name, &host_path)
                                    : ResolveExisting(file.Name, &host_path);
  if (error != 0) return error;
  error = ActiveFileOps().Open(host_path.c_str(), intent, &file.Handle);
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
  std::string host_path;
  OneOperation operation;
  int error = ResolveExisting(dos_name, &host_path);
  if (error == 0) error = ActiveFileOps().Open(host_path.c_str(), kOpenRead, &file.Handle);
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
  std::string host_path;
  int error = ResolveExisting(dos_name, &host_path);
  if (error == 0) error = ActiveFileOps().DosErase(host_path.c_str());
  return Noted("cannot erase", dos_name, error);
}

int RenameFile(std::string_view from_dos_name, std::string_view to_dos_name) {
  OneOperation operation;
  std::string from, to;
  int error = ResolveExisting(from_dos_name, &from);
  if (error == 0) error = ResolveForCreate(to_dos_name, &to);
  if (error == 0) error = ActiveFileOps().DosRename(from.c_str(), to.c_str());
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
