// minizip's file functions over the platform's file table, so that the zip
// tools' reads and writes go where every other host call goes.
#pragma once

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdint>

namespace hpw::zip {

// For writing an archive into a file already open as handle (zipOpen2_64,
// with any path): the handle stays open when minizip lets go of it.
struct OpenHandle {
  int Handle = -1;
  void* Stream = nullptr;  // minizip's open stream over it, while there is one
};
zlib_filefunc64_def WritingFileFunctions(OpenHandle* handle);
// For reading an archive from a file already open as handle (unzOpen2_64,
// with any path), which stays open too.
zlib_filefunc64_def ReadingFileFunctions(OpenHandle* handle);

// Adds bytes of our own where minizip writes next (between two members);
// minizip takes the position of every entry from the stream, so they
// become part of the archive.
bool AppendToStream(OpenHandle* handle, const void* bytes, size_t size);

// Where minizip writes next, while it has the stream open.
uint64_t StreamPosition(const OpenHandle* handle);

// Says that the handle's file position was moved past the stream (a read
// of its own), so that the stream seeks before its next read.
void HostPositionMoved(OpenHandle* handle);

}  // namespace hpw::zip
