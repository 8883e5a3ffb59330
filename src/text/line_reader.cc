#include "text/line_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hpw {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfText = 0x1A;

// Makes sure at least one byte is buffered; false at the end of the data.
// A 0x1A ends the input, so the buffer is cut there once, when it is filled.
bool FillIfEmpty(LineReader& reader) {
  if (reader.AtEnd) return false;
  if (reader.Position < reader.Filled) return true;
  if (reader.EndMarkBuffered) {
    reader.AtEnd = true;
    return false;
  }
  int error = 0;
  long got = reader.Source.Fill(reader.Source.Context, reader.Buffer, sizeof reader.Buffer, &error);
  reader.Position = 0;
  if (got < 0) {
    reader.Error = error;
    reader.Filled = 0;
    return false;
  }
  reader.Filled = static_cast<size_t>(got);
  if (const void* mark = std::memchr(reader.Buffer, kEndOfText, reader.Filled)) {
    reader.Filled = static_cast<size_t>(static_cast<const char*>(mark) - reader.Buffer);
    reader.EndMarkBuffered = true;
    return FillIfEmpty(reader);
  }
  if (got == 0) reader.AtEnd = true;
  return got > 0;
}

bool NextIsEndOfText(LineReader& reader) { return !FillIfEmpty(reader); }

// The first CR in [p, end), or end. Lines of mail are short, so this looks
// at 16 bytes a step inline rather than paying for a library call per line.
const char* FindCarriageReturn(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i carriage_return = _mm_set1_epi8(kCarriageReturn);
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriage_return));
    if (found != 0) return p + __builtin_ctz(static_cast<unsigned>(found));
    p += 16;
  }
#endif
  while (p < end && *p != kCarriageReturn) ++p;
  return p;
}

// Steps over the LF that may follow a CR, which can lie in the next fill.
int SkipLineFeed(LineReader& reader) {
  if (!FillIfEmpty(reader)) return reader.Error;
  if (reader.Buffer[reader.Position] == kLineFeed) ++reader.Position;
  return 0;
}

// Reads up to the line end, handing each stretch of line bytes to keep().
template <typename Keep>
int ReadLineInto(LineReader& reader, Keep keep) {
  for (;;) {
    if (!FillIfEmpty(reader)) return reader.Error;
    const char* start = reader.Buffer + reader.Position;
    const char* end = reader.Buffer + reader.Filled;
    const char* p = static_cast<const char*>(
        std::memchr(start, kCarriageReturn, static_cast<size_t>(end - start)));
    if (p == nullptr) p = end;
    keep(start, static_cast<size_t>(p - start));
    reader.Position = static_cast<size_t>(p - reader.Buffer);
    if (p == end) continue;
    ++reader.Position;  // the CR
    return SkipLineFeed(reader);
  }
}

}  // namespace

void InitLineReader(LineReader& reader, ByteSource source) {
  reader.Source = source;
  reader.Position = 0;
  reader.Filled = 0;
  reader.AtEnd = false;
  reader.EndMarkBuffered = false;
  reader.Error = 0;
}

bool LineReaderAtEnd(LineReader& reader) { return NextIsEndOfText(reader); }

int ReadWholeLine(LineReader& reader, std::string* line) {
  line->clear();
  return ReadLineInto(reader,
                      [line](const char* bytes, size_t size) { line->append(bytes, size); });
}

namespace {

// Reads a line into *scratch, stopping after limit bytes with *cut set when
// the line goes on; a line end right at the limit is taken with the line.
int ReadLineUpTo(LineReader& reader, size_t limit, std::string* scratch, bool* cut) {
  scratch->clear();
  for (;;) {
    if (!FillIfEmpty(reader)) return reader.Error;
    const char* start = reader.Buffer + reader.Position;
    const char* end = reader.Buffer + reader.Filled;
    const size_t room = limit - scratch->size();
    if (room == 0) {
      if (*start != kCarriageReturn) {
        *cut = true;
        return 0;
      }
      ++reader.Position;
      return SkipLineFeed(reader);
    }
    const char* stop = static_cast<size_t>(end - start) > room ? start + room : end;
    const char* p = static_cast<const char*>(
        std::memchr(start, kCarriageReturn, static_cast<size_t>(stop - start)));
    if (p != nullptr) {
      scratch->append(start, static_cast<size_t>(p - start));
      reader.Position = static_cast<size_t>(p + 1 - reader.Buffer);
      return SkipLineFeed(reader);
    }
    scratch->append(start, static_cast<size_t>(stop - start));
    reader.Position = static_cast<size_t>(stop - reader.Buffer);
  }
}

// A view of the line straight in the buffer when it lies there whole, with
// the byte after its CR, and is no longer than limit; else assembled in
// *scratch up to limit bytes.
int ViewLineUpTo(LineReader& reader, std::string* scratch, std::string_view* line, size_t limit,
                 bool* cut) {
  *line = std::string_view();
  *cut = false;
  if (!FillIfEmpty(reader)) return reader.Error;
  const char* start = reader.Buffer + reader.Position;
  const char* end = reader.Buffer + reader.Filled;
  const char* p = static_cast<const char*>(
      std::memchr(start, kCarriageReturn, static_cast<size_t>(end - start)));
  if (p != nullptr && p + 1 < end && static_cast<size_t>(p - start) <= limit) {
    *line = std::string_view(start, static_cast<size_t>(p - start));
    reader.Position = static_cast<size_t>(p + 1 - reader.Buffer);
    if (*(p + 1) == kLineFeed) ++reader.Position;
    return 0;
  }
  int error = ReadLineUpTo(reader, limit, scratch, cut);
  *line = *scratch;
  return error;
}

}  // namespace

int ReadLineView(LineReader& reader, std::string* scratch, std::string_view* line) {
  bool cut = false;
  return ViewLineUpTo(reader, scratch, line, static_cast<size_t>(-1), &cut);
}

int ReadLineHead(LineReader& reader, size_t head_size, std::string* scratch, std::string_view* head,
                 bool* cut) {
  return ViewLineUpTo(reader, scratch, head, head_size, cut);
}

int ReadLineRest(LineReader& reader, void* context,
                 int (*put)(void* context, std::string_view piece)) {
  int put_error = 0;
  int error = ReadLineInto(reader, [&](const char* bytes, size_t size) {
    if (put != nullptr && put_error == 0 && size > 0)
      put_error = put(context, std::string_view(bytes, size));
  });
  return error != 0 ? error : put_error;
}

size_t TakeLinesWhile(LineReader& reader, LineTest test, std::string_view* run) {
  *run = std::string_view();
  if (!FillIfEmpty(reader)) return 0;
  const char* start = reader.Buffer + reader.Position;
  const char* end = reader.Buffer + reader.Filled;
  const char* line = start;
  size_t lines = 0;
  while (line < end) {
    const char* cr = FindCarriageReturn(line, end);
    if (cr + 1 >= end || cr[1] != kLineFeed) break;
    if (!test(std::string_view(line, static_cast<size_t>(cr - line)))) break;
    line = cr + 2;
    ++lines;
  }
  *run = std::string_view(start, static_cast<size_t>(line - start));
  reader.Position += run->size();
  return lines;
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
