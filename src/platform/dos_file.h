// DOS file services: text files, a file read in records of four bytes, and
// the directory operations. Names are DOS paths; every operation answers a
// DOS error number (0 on success) that the caller tests at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/bounded_string.h"
#include "text/line_reader.h"

namespace hpw {

enum TextMode { kTextClosed, kTextReading, kTextWriting };

struct TextFile {
  std::string Name;  // the bound DOS name
  int Handle = -1;
  TextMode Mode = kTextClosed;
  std::unique_ptr<LineReader> Reader;  // while reading
  std::string Pending;                 // written text not yet on the host
};

// Binds the file to a DOS name and forgets any earlier state; opens nothing.
void AssignText(TextFile& file, std::string_view dos_name);
// Each of these opens the bound name, closing the file first when it is open.
int ResetText(TextFile& file);    // open for reading
int RewriteText(TextFile& file);  // create, or empty an existing file
int AppendText(TextFile& file);   // open for writing at its end
// Sends the text still held back, then closes; 103 when the file is not open.
int CloseText(TextFile& file);

// End-of-file test: *at_end is true when no more line can be read.
int EofText(TextFile& file, bool* at_end);

// Reads one line whole, however long it is; the line end is not part of it.
// At the end of the file the line is empty.
int ReadWholeLine(TextFile& file, std::string* line);

// Reads one line, whole, as a view that stays valid until the next read of
// the file; *scratch holds the line when it did not lie in one buffer.
int ReadLineView(TextFile& file, std::string* scratch, std::string_view* line);

// Reads the first head_size bytes of a line at most, as ReadLineView does;
// *cut tells that the rest is left, for CopyLineRest.
int ReadLineHead(TextFile& file, size_t head_size, std::string* scratch, std::string_view* head,
                 bool* cut);

// Takes the rest of a cut line from in, with its line end, and writes it to
// out in pieces (nullptr: skips it). The line end itself is not written.
int CopyLineRest(TextFile& in, TextFile* out);

// Copies the lines at the read position of in that pass the test to out, as
// they stand (each ends in CR LF), until a line that does not, which is left
// to be read. *lines tells how many were copied.
int CopyLinesWhile(TextFile& in, TextFile& out, LineTest test, size_t* lines);

// Reads one line keeping at most capacity bytes (N for a bounded string); the
// rest of a longer line is skipped up to its line end.
int ReadBoundedLine(TextFile& file, size_t capacity, std::string* line);
template <int N>
int ReadBoundedLine(TextFile& file, BoundedString<N>* line) {
  std::string text;
  int error = ReadBoundedLine(file, N, &text);
  line->Assign(text);
  return error;
}

// Written text is held back and sent in whole buffers; a failure to send it
// may therefore be answered by a later write or by CloseText.
int WriteText(TextFile& file, std::string_view text);
int WriteLineEnd(TextFile& file);  // CR LF

// A file opened for reading in records of four bytes.
struct RecordFile {
  std::string Name;
  int Handle = -1;
};
int OpenRecordFile(RecordFile& file, std::string_view dos_name);  // 2 when missing
int ReadRecord(RecordFile& file, unsigned char record[4]);        // 100 when short
int CloseRecordFile(RecordFile& file);

// The directory operations answer 2 or 3 for a missing file or folder. As on
// DOS, a read-only file or a folder cannot be erased (5), a rename never
// replaces an existing entry (5), and a folder is made only where no entry
// of that name exists (5).
int EraseFile(std::string_view dos_name);
int RenameFile(std::string_view from_dos_name, std::string_view to_dos_name);
int MakeDir(std::string_view dos_name);
int RemoveDir(std::string_view dos_name);  // only an empty folder
int ChangeDir(std::string_view dos_name);

// Changes into a sub-folder that is a folder in its own right: a symbolic
// link of that name answers 5 and is not followed, a missing one 3.
int EnterDir(std::string_view dos_name);

}  // namespace hpw
