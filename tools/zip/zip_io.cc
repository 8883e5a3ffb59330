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
// The host's own file position is kept too, so that a read or write that
// starts where the last one ended needs no seek.
struct Stream {
  int Handle = -1;
  bool Failed = false;  // a call went wrong: minizip asks afterwards
  uint64_t Position = 0;
  uint64_t BufferStart = 0;
  std::vector<char> Buffer;
  size_t Held = 0;  // bytes in Buffer
  bool Writing = false;
  int64_t HostAt = -1;  // the host's file position, -1 when not known
  // A read stream's file size, from its first seek to the end: minizip
  // asks for the end more than once.
  int64_t Size = -1;
};

constexpr size_t kStreamBuffer = 65536;

const FileOps& Ops() { return ActiveFileOps(); }

Stream* NewStream(int handle) {
  Stream* s = new Stream;
  s->Handle = handle;
  s->Buffer.resize(kStreamBuffer);
  return s;
}

bool SeekHost(Stream* s, uint64_t to) {
  if (s->HostAt == static_cast<int64_t>(to)) return true;
  int64_t at = 0;
  if (Ops().Seek(s->Handle, static_cast<int64_t>(to), SEEK_SET, &at) == kDosOk) {
    s->HostAt = at;
    return true;
  }
  s->HostAt = -1;
  s->Failed = true;
  return false;
}

// Writes what is held, at BufferStart.
bool Flush(Stream* s) {
  if (!s->Writing || s->Held == 0) return true;
  if (!SeekHost(s, s->BufferStart)) return false;
  if (Ops().Write(s->Handle, s->Buffer.data(), s->Held) != kDosOk) {
    s->HostAt = -1;
    s->Failed = true;
    return false;
  }
  s->HostAt = static_cast<int64_t>(s->BufferStart + s->Held);
  s->Held = 0;
  return true;
}

Stream* StreamOverGivenHandle(voidpf opaque, bool writing) {
  OpenHandle* handle = static_cast<OpenHandle*>(opaque);
  Stream* s = NewStream(handle->Handle);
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
// backwards from the end a kilobyte at a time, and then reads the
// directory and the members forwards: a fill that would run past the end
// of the file starts early enough to fill the whole buffer (a small
// archive is read in one piece), and a step back just before the buffer
// fills the whole buffer below it, so that the search costs one read and
// not one read of the rest of the file per kilobyte.
uint64_t FillStart(const Stream* s) {
  const uint64_t size = s->Buffer.size();
  uint64_t start = s->Position;
  if (s->Held > 0 && s->Position < s->BufferStart && s->BufferStart - s->Position <= size)
    start = s->BufferStart > size ? s->BufferStart - size : 0;
  if (s->Size >= 0 && start + size > static_cast<uint64_t>(s->Size) &&
      start <= static_cast<uint64_t>(s->Size))
    start = static_cast<uint64_t>(s->Size) > size ? static_cast<uint64_t>(s->Size) - size : 0;
  return start;
}

// Fills the buffer with a window that holds Position; false at the end or
// on failure. A read that reaches the size the file had at the seek to its
// end stops there: should the file have grown since, the next fill asks
// the host again.
bool Refill(Stream* s) {
  s->BufferStart = FillStart(s);
  s->Held = 0;
  if (!SeekHost(s, s->BufferStart)) return false;
  while (s->Held < s->Buffer.size()) {
    if (s->Size >= 0 && s->BufferStart + s->Held == static_cast<uint64_t>(s->Size) && s->Held > 0)
      break;
    size_t got = 0;
    if (Ops().Read(s->Handle, s->Buffer.data() + s->Held, s->Buffer.size() - s->Held, &got) !=
        kDosOk) {
      s->HostAt = -1;
      s->Failed = true;
      return false;
    }
    if (got == 0) break;
    s->Held += got;
    s->HostAt += static_cast<int64_t>(got);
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

// The buffer holds one run of bytes from BufferStart on. A write inside
// that run or right at its end goes into the buffer, so that minizip's
// going back to fill in a member's sizes and CRC after its data costs no
// host call; a write elsewhere first sends the run to the host.
uLong WriteStream(voidpf, voidpf stream, const void* buffer, uLong size) {
  Stream* s = static_cast<Stream*>(stream);
  if (!s->Writing) return 0;
  const char* from = static_cast<const char*>(buffer);
  uLong done = 0;
  while (done < size) {
    if (s->Held > 0 && (s->Position < s->BufferStart || s->Position > s->BufferStart + s->Held) &&
        !Flush(s))
      return done;
    if (s->Held == 0) s->BufferStart = s->Position;
    const size_t offset = static_cast<size_t>(s->Position - s->BufferStart);
    const size_t take = std::min<size_t>(size - done, s->Buffer.size() - offset);
    std::memcpy(s->Buffer.data() + offset, from + done, take);
    s->Held = std::max(s->Held, offset + take);
    done += take;
    s->Position += take;
    if (offset + take == s->Buffer.size() && !Flush(s)) return done;
  }
  return done;
}

ZPOS64_T TellStream(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->Position; }

// Only the end asks the host, once for a read stream; a write stream sends
// what it holds first. Any other seek only moves Position.
long SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Stream* s = static_cast<Stream*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->Position;
  if (origin == ZLIB_FILEFUNC_SEEK_END) {
    if (s->Writing || s->Size < 0) {
      if (!Flush(s)) return -1;
      int64_t end = 0;
      if (Ops().Seek(s->Handle, 0, SEEK_END, &end) != kDosOk) {
        s->HostAt = -1;
        s->Failed = true;
        return -1;
      }
      s->HostAt = end;
      if (!s->Writing) s->Size = end;
      base = static_cast<uint64_t>(end);
    } else {
      base = static_cast<uint64_t>(s->Size);
    }
  }
  s->Position = base + offset;
  return 0;
}

int CloseStream(voidpf opaque, voidpf stream) {
  Stream* s = static_cast<Stream*>(stream);
  if (opaque != nullptr) static_cast<OpenHandle*>(opaque)->Stream = nullptr;
  int result = Flush(s) ? 0 : -1;
  delete s;
  return result;
}

int StreamError(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->Failed ? 1 : 0; }

}  // namespace

bool AppendToStream(OpenHandle* handle, const void* bytes, size_t size) {
  if (handle->Stream == nullptr) return false;
  return WriteStream(handle, handle->Stream, bytes, static_cast<uLong>(size)) == size;
}

uint64_t StreamPosition(const OpenHandle* handle) {
  return handle->Stream == nullptr ? 0 : static_cast<const Stream*>(handle->Stream)->Position;
}

void HostPositionMoved(OpenHandle* handle) {
  if (handle->Stream != nullptr) static_cast<Stream*>(handle->Stream)->HostAt = -1;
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
