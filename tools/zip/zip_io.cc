#include "zip/zip_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace hpw::zip {
namespace {

// minizip reads and writes an archive's headers a field at a time, one to
// four bytes a call; a stream keeps a buffer so that the host sees whole
// blocks. Position is where minizip is; the buffer holds the bytes from
// BufferStart on (read) or the bytes still to be written there (write).
struct Stream {
  int Handle = -1;
  bool Owned = false;   // closed with the stream
  bool Failed = false;  // a call went wrong: minizip asks afterwards
  uint64_t Position = 0;
  uint64_t BufferStart = 0;
  std::vector<char> Buffer;
  size_t Held = 0;  // bytes in Buffer
  bool Writing = false;
};

constexpr size_t kStreamBuffer = 65536;

const FileOps& Ops() { return ActiveFileOps(); }

Stream* NewStream(int handle, bool owned) {
  Stream* s = new Stream;
  s->Handle = handle;
  s->Owned = owned;
  s->Buffer.resize(kStreamBuffer);
  return s;
}

bool SeekHost(Stream* s, uint64_t to) {
  int64_t at = 0;
  if (Ops().Seek(s->Handle, static_cast<int64_t>(to), SEEK_SET, &at) == kDosOk) return true;
  s->Failed = true;
  return false;
}

// Writes what is held, at BufferStart.
bool Flush(Stream* s) {
  if (!s->Writing || s->Held == 0) return true;
  if (!SeekHost(s, s->BufferStart)) return false;
  if (Ops().Write(s->Handle, s->Buffer.data(), s->Held) != kDosOk) {
    s->Failed = true;
    return false;
  }
  s->Held = 0;
  return true;
}

voidpf OpenForReading(voidpf, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  int handle = -1;
  if (Ops().Open(static_cast<const char*>(filename), kOpenRead, &handle) != kDosOk) return nullptr;
  return NewStream(handle, true);
}

Stream* StreamOverGivenHandle(voidpf opaque, bool writing) {
  OpenHandle* handle = static_cast<OpenHandle*>(opaque);
  Stream* s = NewStream(handle->Handle, false);
  s->Writing = writing;
  handle->Stream = s;
  return s;
}

voidpf OpenGivenHandle(voidpf opaque, const void*, int) {
  return StreamOverGivenHandle(opaque, true);
}

voidpf OpenGivenHandleForReading(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return StreamOverGivenHandle(opaque, false);
}

// Where the next fill starts. minizip looks for the end records by reading
// backwards from the end a kilobyte at a time; a step back just before the
// buffer fills the whole buffer below it, so that the search costs one read
// and not one read of the rest of the file per kilobyte.
uint64_t FillStart(const Stream* s) {
  const uint64_t size = s->Buffer.size();
  if (s->Held == 0 || s->Position >= s->BufferStart) return s->Position;
  if (s->BufferStart - s->Position > size) return s->Position;
  return s->BufferStart > size ? s->BufferStart - size : 0;
}

// Fills the buffer with a window that holds Position; false at the end or
// on failure.
bool Refill(Stream* s) {
  s->BufferStart = FillStart(s);
  s->Held = 0;
  if (!SeekHost(s, s->BufferStart)) return false;
  while (s->Held < s->Buffer.size()) {
    size_t got = 0;
    if (Ops().Read(s->Handle, s->Buffer.data() + s->Held, s->Buffer.size() - s->Held, &got) !=
        kDosOk) {
      s->Failed = true;
      return false;
    }
    if (got == 0) break;
    s->Held += got;
  }
  return s->Held > 0;
}

bool HoldsPosition(const Stream* s) {
  return s->Position >= s->BufferStart && s->Position < s->BufferStart + s->Held;
}

// minizip asks for whole pieces: a short count means the end or a failure.
uLong ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
  Stream* s = static_cast<Stream*>(stream);
  if (s->Writing) return 0;
  char* to = static_cast<char*>(buffer);
  uLong done = 0;
  while (done < size) {
    // A window that ends before Position means the file ends there.
    if (!HoldsPosition(s) && (!Refill(s) || !HoldsPosition(s))) break;
    const size_t offset = static_cast<size_t>(s->Position - s->BufferStart);
    const size_t take = std::min<size_t>(size - done, s->Held - offset);
    std::memcpy(to + done, s->Buffer.data() + offset, take);
    done += take;
    s->Position += take;
  }
  return done;
}

uLong WriteStream(voidpf, voidpf stream, const void* buffer, uLong size) {
  Stream* s = static_cast<Stream*>(stream);
  if (!s->Writing) return 0;
  const char* from = static_cast<const char*>(buffer);
  uLong done = 0;
  while (done < size) {
    // The buffer holds one run of bytes ending at Position.
    if (s->Held > 0 && s->BufferStart + s->Held != s->Position && !Flush(s)) return done;
    if (s->Held == 0) s->BufferStart = s->Position;
    const size_t take = std::min<size_t>(size - done, s->Buffer.size() - s->Held);
    std::memcpy(s->Buffer.data() + s->Held, from + done, take);
    s->Held += take;
    done += take;
    s->Position += take;
    if (s->Held == s->Buffer.size() && !Flush(s)) return done;
  }
  return done;
}

ZPOS64_T TellStream(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->Position; }

long SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Stream* s = static_cast<Stream*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->Position;
  if (origin == ZLIB_FILEFUNC_SEEK_END) {
    if (!Flush(s)) return -1;
    int64_t end = 0;
    if (Ops().Seek(s->Handle, 0, SEEK_END, &end) != kDosOk) {
      s->Failed = true;
      return -1;
    }
    base = static_cast<uint64_t>(end);
  }
  // A write stream writes what it holds before it moves elsewhere.
  if (s->Writing && !Flush(s)) return -1;
  s->Position = base + offset;
  return 0;
}

int CloseStream(voidpf opaque, voidpf stream) {
  Stream* s = static_cast<Stream*>(stream);
  if (opaque != nullptr) static_cast<OpenHandle*>(opaque)->Stream = nullptr;
  int result = Flush(s) ? 0 : -1;
  if (s->Owned && Ops().Close(s->Handle) != kDosOk) result = -1;
  delete s;
  return result;
}

int StreamError(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->Failed ? 1 : 0; }

}  // namespace

zlib_filefunc64_def ReadingFileFunctions() {
  return zlib_filefunc64_def{OpenForReading, ReadStream,  WriteStream, TellStream,
                             SeekStream,     CloseStream, StreamError, nullptr};
}

bool AppendToStream(OpenHandle* handle, const void* bytes, size_t size) {
  if (handle->Stream == nullptr) return false;
  return WriteStream(handle, handle->Stream, bytes, static_cast<uLong>(size)) == size;
}

uint64_t StreamPosition(const OpenHandle* handle) {
  return handle->Stream == nullptr ? 0 : static_cast<const Stream*>(handle->Stream)->Position;
}

zlib_filefunc64_def ReadingFileFunctions(OpenHandle* handle) {
  return zlib_filefunc64_def{OpenGivenHandleForReading,
                             ReadStream,
                             WriteStream,
                             TellStream,
                             SeekStream,
                             CloseStream,
                             StreamError,
                             handle};
}

zlib_filefunc64_def WritingFileFunctions(OpenHandle* handle) {
  return zlib_filefunc64_def{OpenGivenHandle, ReadStream,  WriteStream, TellStream,
                             SeekStream,      CloseStream, StreamError, handle};
}

}  // namespace hpw::zip
