// Reads DOS text lines from a byte stream. A line ends at CR; an LF right
// after the CR belongs to the line end, an LF anywhere else is a byte of the
// line. A 0x1A byte or the physical end of the data ends the input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hpw {

// Where the reader gets its bytes: a callback that fills a buffer and returns
// the number of bytes (0 at end) or -1 with a DOS error number in *error.
struct ByteSource {
  void* Context = nullptr;
  long (*Fill)(void* context, char* buffer, size_t size, int* error) = nullptr;
};

struct LineReader {
  ByteSource Source;
  char Buffer[16384];
  size_t Position = 0;
  size_t Filled = 0;
  bool AtEnd = false;            // 0x1A met or the source ran dry
  bool EndMarkBuffered = false;  // the buffered bytes stop at a 0x1A
  int Error = 0;                 // DOS error number of a failed fill
};

void InitLineReader(LineReader& reader, ByteSource source);

// True when no more line can be read (end of data or 0x1A next). Returns
// false with reader.Error set when the source failed.
bool LineReaderAtEnd(LineReader& reader);

// Reads one whole line into *line, however long it is (the line end is not
// part of it). At end of input the line is empty. Returns the DOS error
// number of a failed read, 0 otherwise.
int ReadWholeLine(LineReader& reader, std::string* line);

// Reads one line and answers a view of it that stays valid until the next
// read: straight into the buffer when the line lies in it, else assembled in
// *scratch. Saves copying every line of a long message twice.
int ReadLineView(LineReader& reader, std::string* scratch, std::string_view* line);

// Reads the start of a line, at most head_size bytes, as a view valid until
// the next read (assembled in *scratch when it did not lie in one buffer).
// *cut tells that more of the line is left; ReadLineRest must take it
// before the next line is read. Keeps the memory for one line bounded,
// however long the line is.
int ReadLineHead(LineReader& reader, size_t head_size, std::string* scratch, std::string_view* head,
                 bool* cut);

// Takes the rest of a cut line up to and with its line end, handing it to
// put() in buffer-sized pieces (put may be null: the rest is skipped). A
// non-zero answer of put is kept and answered at the end.
int ReadLineRest(LineReader& reader, void* context,
                 int (*put)(void* context, std::string_view piece));

// Whether a line may go to a copy just as it stands.
using LineTest = bool (*)(std::string_view line);

// Takes, straight from the buffer, the lines at the read position that end
// in CR LF and pass the test, and answers them in *run, line ends included,
// with their number. Stops before the first line that fails the test, ends
// otherwise, or does not lie wholly in the buffer; that line is left for the
// ordinary reads. Lets a long message be copied in runs, not line by line.
size_t TakeLinesWhile(LineReader& reader, LineTest test, std::string_view* run);

// Reads one line keeping at most capacity bytes; the rest of the line is
// skipped up to the line end.
int ReadBoundedLine(LineReader& reader, size_t capacity, std::string* line);

}  // namespace hpw
