#include "text/line_reader.h"

namespace hpw {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfText = 0x1A;

// Makes sure at least one byte is buffered; false at the end of the data.
bool FillIfEmpty(LineReader& reader) {
  if (reader.AtEnd) return false;
  if (reader.Position < reader.Filled) return true;
  int error = 0;
  long got = reader.Source.Fill(reader.Source.Context, reader.Buffer, sizeof reader.Buffer, &error);
  reader.Position = 0;
  if (got < 0) {
    reader.Error = error;
    reader.Filled = 0;
    return false;
  }
  reader.Filled = static_cast<size_t>(got);
  if (got == 0) reader.AtEnd = true;
  return got > 0;
}

bool NextIsEndOfText(LineReader& reader) {
  if (!FillIfEmpty(reader)) return true;
  if (reader.Buffer[reader.Position] == kEndOfText) {
    reader.AtEnd = true;
    return true;
  }
  return false;
}

// Reads up to the line end, handing each stretch of line bytes to keep().
template <typename Keep>
int ReadLineInto(LineReader& reader, Keep keep) {
  for (;;) {
    if (!FillIfEmpty(reader)) return reader.Error;
    const char* start = reader.Buffer + reader.Position;
    const char* end = reader.Buffer + reader.Filled;
    const char* p = start;
    while (p < end && *p != kCarriageReturn && *p != kEndOfText) ++p;
    keep(start, static_cast<size_t>(p - start));
    reader.Position = static_cast<size_t>(p - reader.Buffer);
    if (p == end) continue;
    if (*p == kEndOfText) {
      reader.AtEnd = true;
      return 0;
    }
    ++reader.Position;  // the CR
    if (!FillIfEmpty(reader)) return reader.Error;
    if (reader.Buffer[reader.Position] == kLineFeed) ++reader.Position;
    return 0;
  }
}

}  // namespace

void InitLineReader(LineReader& reader, ByteSource source) {
  reader.Source = source;
  reader.Position = 0;
  reader.Filled = 0;
  reader.AtEnd = false;
  reader.Error = 0;
}

bool LineReaderAtEnd(LineReader& reader) {
  return NextIsEndOfText(reader);
}

int ReadWholeLine(LineReader& reader, std::string* line) {
  line->clear();
  return ReadLineInto(reader, [line](const char* bytes, size_t size) { line->append(bytes, size); });
}

int ReadBoundedLine(LineReader& reader, size_t capacity, std::string* line) {
  line->clear();
  return ReadLineInto(reader, [line, capacity](const char* bytes, size_t size) {
    if (line->size() >= capacity) return;
    size_t room = capacity - line->size();
    line->append(bytes, size < room ? size : room);
  });
}

}  // namespace hpw
