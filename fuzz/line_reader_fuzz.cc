// The DOS text-line reader, straight and through the platform's text files:
// whatever the sizes of the fills and whatever mix of reading calls, the
// lines that come out are the lines of a plain reading of the bytes, and a
// failing source is reported, never read past.
//
// Input: a steering length byte n (0-31), n steering bytes (cycled to pick
// the calls, the capacities and the fill sizes), then the text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "text/bounded_string.h"
#include "text/line_reader.h"

namespace hpw::fuzz {
namespace {

constexpr size_t kFillSizes[16] = {1,  2,   3,   5,   7,    8,     15,    16,
                                   17, 100, 255, 256, 4096, 16383, 16384, 65536};

struct Steering {
  std::vector<uint8_t> Bytes;
  size_t At = 0;
  uint8_t Next() {
    if (Bytes.empty()) return 0;
    uint8_t byte = Bytes[At % Bytes.size()];
    ++At;
    return byte;
  }
};

// A source that hands the text over in fills of steered sizes and, when
// told to, fails with "access denied" after a number of fills.
struct SteeredSource {
  std::string_view Text;
  size_t At = 0;
  Steering Sizes;
  int FillsBeforeFailure = -1;  // -1: never fails
};

long FillSteered(void* context, char* buffer, size_t size, int* error) {
  SteeredSource* source = static_cast<SteeredSource*>(context);
  if (source->FillsBeforeFailure == 0) {
    *error = kDosAccessDenied;
    return -1;
  }
  if (source->FillsBeforeFailure > 0) --source->FillsBeforeFailure;
  size_t take =
      std::min({size, source->Text.size() - source->At, kFillSizes[source->Sizes.Next() & 15]});
  std::copy_n(source->Text.data() + source->At, take, buffer);
  source->At += take;
  return static_cast<long>(take);
}

bool NotStartingWithR(std::string_view line) { return line.empty() || line[0] != 'R'; }
bool ShorterThanTen(std::string_view line) { return line.size() < 10; }

// The lines from next on that TakeLinesWhile may hand over for the test:
// whole lines that end in CR LF and pass it.
size_t MostTakeable(const std::vector<DosLine>& lines, size_t next, LineTest test) {
  size_t count = 0;
  while (next + count < lines.size() && lines[next + count].End == "\r\n" &&
         test(lines[next + count].Text)) {
    ++count;
  }
  return count;
}

void CheckTaken(const std::vector<DosLine>& lines, size_t next, size_t taken, std::string_view run,
                LineTest test) {
  FUZZ_CHECK(taken <= MostTakeable(lines, next, test));
  std::string want;
  for (size_t i = 0; i < taken; ++i) {
    want.append(lines[next + i].Text);
    want.append("\r\n");
  }
  FUZZ_CHECK(run == want);
}

// The line reader itself over a steered source.
void ReadDirectly(std::string_view text, const std::vector<DosLine>& lines, Steering steering,
                  bool failing) {
  SteeredSource source;
  source.Text = text;
  source.Sizes = steering;
  if (failing) source.FillsBeforeFailure = steering.Next() & 7;
  static LineReader reader;  // 16 KB of buffer: kept off the stack
  InitLineReader(reader, ByteSource{&source, FillSteered});

  size_t next = 0;
  std::string whole, scratch;
  const size_t steps = lines.size() * 2 + 8;
  for (size_t step = 0; step < steps; ++step) {
    const uint8_t choice = steering.Next();
    int error = 0;
    switch (choice % 5) {
      case 0: {
        bool at_end = LineReaderAtEnd(reader);
        error = reader.Error;
        if (error == 0) FUZZ_CHECK(at_end == (next == lines.size()));
        break;
      }
      case 1:
        error = ReadWholeLine(reader, &whole);
        if (error == 0) FUZZ_CHECK(whole == (next < lines.size() ? lines[next].Text : ""));
        if (error == 0 && next < lines.size()) ++next;
        break;
      case 2: {
        std::string_view view;
        error = ReadLineView(reader, &scratch, &view);
        if (error == 0) FUZZ_CHECK(view == (next < lines.size() ? lines[next].Text : ""));
        if (error == 0 && next < lines.size()) ++next;
        break;
      }
      case 3: {
        const size_t capacity = choice / 5;  // 0..51
        error = ReadBoundedLine(reader, capacity, &whole);
        std::string_view want = next < lines.size() ? lines[next].Text : "";
        if (error == 0) FUZZ_CHECK(whole == want.substr(0, capacity));
        if (error == 0 && next < lines.size()) ++next;
        break;
      }
      case 4: {
        LineTest test = (choice & 8) ? NotStartingWithR : ShorterThanTen;
        std::string_view run;
        size_t taken = TakeLinesWhile(reader, test, &run);
        error = reader.Error;
        if (error == 0) CheckTaken(lines, next, taken, run, test);
        next += taken;
        break;
      }
    }
    if (error != 0) {
      // Only the steered failure may show, and only once the text has not
      // been read through.
      FUZZ_CHECK(failing && error == kDosAccessDenied);
      return;
    }
  }
  // Whatever is left comes out line by line; then the reader stays at its end.
  while (next < lines.size()) {
    if (ReadWholeLine(reader, &whole) != 0) {
      FUZZ_CHECK(failing);
      return;
    }
    FUZZ_CHECK(whole == lines[next].Text);
    ++next;
  }
  const bool at_end = LineReaderAtEnd(reader);
  if (reader.Error != 0) {
    FUZZ_CHECK(failing);
    return;
  }
  FUZZ_CHECK(at_end);
  FUZZ_CHECK(ReadWholeLine(reader, &whole) == 0 && whole.empty());
}

bool AnyLine(std::string_view) { return true; }

// The platform's text files over a host file, with host reads cut short,
// reading into bounded strings, whole lines, views and copied runs; the
// lines go to a second text file, which must then hold them all.
void ReadThroughTextFiles(std::string_view text, const std::vector<DosLine>& lines,
                          Steering steering) {
  const std::string folder = DriveRoot() + "/LINES";
  MakeHostFolder(folder);
  EnterHostFolder(folder);
  WriteHostFile(folder + "/IN.TXT", text);
  CapHostReads(kFillSizes[steering.Next() & 15]);

  TextFile in, out;
  AssignText(in, "IN.TXT");
  AssignText(out, "C:\\LINES\\OUT.TXT");
  FUZZ_CHECK(ResetText(in) == 0);
  FUZZ_CHECK(RewriteText(out) == 0);
  std::string expected_out;
  size_t next = 0;
  for (;;) {
    bool at_end = false;
    FUZZ_CHECK(EofText(in, &at_end) == 0);
    FUZZ_CHECK(at_end == (next == lines.size()));
    if (at_end) break;
    uint8_t choice = steering.Next();
    const std::string_view want = lines[next].Text;
    std::string line;
    if (choice % 4 == 3) {
      size_t copied = 0;
      FUZZ_CHECK(CopyLinesWhile(in, out, (choice & 4) ? AnyLine : ShorterThanTen, &copied) == 0);
      for (size_t i = 0; i < copied; ++i) {
        FUZZ_CHECK(next < lines.size() && lines[next].End == "\r\n");
        expected_out.append(lines[next].Text).append("\r\n");
        ++next;
      }
      if (copied > 0) continue;
      choice = 1;  // the next line is not one to copy as it stands: read it
    }
    switch (choice % 4) {
      case 0: {
        BoundedString<80> bounded;
        FUZZ_CHECK(ReadBoundedLine(in, &bounded) == 0);
        line = bounded.Str();
        FUZZ_CHECK(line == want.substr(0, 80));
        ++next;
        break;
      }
      case 1:
        FUZZ_CHECK(ReadWholeLine(in, &line) == 0);
        FUZZ_CHECK(line == want);
        ++next;
        break;
      case 2: {
        std::string scratch;
        std::string_view view;
        FUZZ_CHECK(ReadLineView(in, &scratch, &view) == 0);
        FUZZ_CHECK(view == want);
        line = std::string(view);
        ++next;
        break;
      }
    }
    FUZZ_CHECK(WriteText(out, line) == 0);
    FUZZ_CHECK(WriteLineEnd(out) == 0);
    expected_out.append(line).append("\r\n");
  }
  FUZZ_CHECK(CloseText(in) == 0);
  FUZZ_CHECK(CloseText(out) == 0);
  CapHostReads(0);
  FUZZ_CHECK(ReadHostFile(folder + "/OUT.TXT") == expected_out);
}

}  // namespace
}  // namespace hpw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hpw::fuzz;
  DriveRoot();
  InputSteer input{data, size};
  Steering steering;
  const size_t steering_bytes = input.Next() & 31;
  for (size_t i = 0; i < steering_bytes; ++i) steering.Bytes.push_back(input.Next());
  const std::string_view text(reinterpret_cast<const char*>(input.Data), input.Size);
  const std::vector<DosLine> lines = SplitDosText(text);
  const bool failing = !steering.Bytes.empty() && (steering.Bytes[0] & 0x80) != 0;
  ReadDirectly(text, lines, steering, failing);
  ReadThroughTextFiles(text, lines, steering);
  return 0;
}
