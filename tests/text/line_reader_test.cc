/*
 * Checks the line reader by feeding it strings through a source that hands out small pieces, so
 * the same data is cut at many places. ReadAll collects lines one by one and serves as the
 * reference for the other ways of reading: runs of lines taken together, and a line's head
 * followed by its rest. A source must outlive the reader set up on it, since the reader fills
 * through its address.
 */
#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hpw {
namespace {

// Hands out the data in pieces of a chosen size, so line ends that straddle
// two fills are exercised too.
struct PieceSource {
  std::string Data;
  // Most bytes one fill may give; zero would look like the end of the data at once.
  size_t Piece = 0;
  size_t Offset = 0;
  int FailAfter = -1;  // fail on this fill (counting from 0)
  int Fills = 0;
};

// Returns the number of bytes copied, zero at the end of the data, or -1 with the error code set.
long FillPiece(void* context, char* buffer, size_t size, int* error) {
  PieceSource* source = static_cast<PieceSource*>(context);
  // Fills advances only when a failure is asked for, because the first test cuts the condition
  // short. FailAfter = 1 lets fill 0 through and fails the next.
  if (source->FailAfter >= 0 && source->Fills++ == source->FailAfter) {
    *error = 100;
    return -1;
  }
  // The smallest of the room offered, the chosen piece and what is left. Once Offset reaches the
  // end this is 0, which the reader takes as the end of input.
  size_t take = std::min({size, source->Piece, source->Data.size() - source->Offset});
  source->Data.copy(buffer, take, source->Offset);
  source->Offset += take;
  return static_cast<long>(take);
}

// A capacity of zero selects whole-line reads; otherwise each line is cut to that many bytes and
// its remainder skipped.
std::vector<std::string> ReadAll(const std::string& data, size_t piece, size_t capacity = 0) {
  PieceSource source{data, piece};
  LineReader reader;
  InitLineReader(reader, ByteSource{&source, FillPiece});
  std::vector<std::string> lines;
  while (!LineReaderAtEnd(reader)) {
    std::string line;
    int error = capacity ? ReadBoundedLine(reader, capacity, &line) : ReadWholeLine(reader, &line);
    EXPECT_EQ(error, 0);
    lines.push_back(line);
  }
  return lines;
}

struct LineCase {
  const char* name;
  std::string data;
  std::vector<std::string> lines;
};

TEST(LineReaderTest, DosLineRules) {
  const LineCase cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"cr only", "one\rtwo\r", {"one", "two"}},
      {"lone lf is a byte", "a\nb\r\nc", {"a\nb", "c"}},
      {"lf after crlf starts next line", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"ctrl-z ends input",
       "a\r\nb\x1a"
       "c\r\n",
       {"a", "b"}},
      {"ctrl-z at line start", "a\r\n\x1azzz", {"a"}},
      {"no final line end", "last", {"last"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"empty file", "", {}},
      {"nul bytes kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    // One-byte pieces split each CR LF across two fills, while 4096 delivers any of these inputs
    // in a single fill.
    for (size_t piece : {1u, 2u, 3u, 4096u}) {
      SCOPED_TRACE(std::string(c.name) + " piece " + std::to_string(piece));
      EXPECT_EQ(ReadAll(c.data, piece), c.lines);
    }
  }
}

TEST(LineReaderTest, BoundedLineSkipsRestOfLongLine) {
  // The limit of 255 drops 45 of the 300 bytes, and the next read must still start at "next".
  std::string data = std::string(300, 'x') + "\r\nnext\r\n";
  std::vector<std::string> lines = ReadAll(data, 7, 255);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST(LineReaderTest, WholeLineKeepsEveryByte) {
  std::string big(70000, 'q');
  EXPECT_EQ(ReadAll(big + "\r\nz", 1000), (std::vector<std::string>{big, "z"}));
}

TEST(LineReaderTest, ReadAtEndGivesEmptyLine) {
  PieceSource source{"a\r\n", 100};
  LineReader reader;
  InitLineReader(reader, ByteSource{&source, FillPiece});
  std::string line;
  EXPECT_EQ(ReadWholeLine(reader, &line), 0);
  EXPECT_EQ(line, "a");
  // Reading at the end is not an error: it returns 0 and clears the "a" left in the string.
  EXPECT_EQ(ReadWholeLine(reader, &line), 0);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(LineReaderAtEnd(reader));
}

TEST(LineReaderTest, FailedFillIsReported) {
  PieceSource source{"abc\r\ndef", 4};
  // Fill 0 delivers "abc" and the CR. Whether an LF follows is known only after fill 1, which
  // fails, so the error already comes with the first line.
  source.FailAfter = 1;
  LineReader reader;
  InitLineReader(reader, ByteSource{&source, FillPiece});
  std::string line;
  EXPECT_EQ(ReadWholeLine(reader, &line), 100);
}

}  // namespace
}  // namespace hpw

namespace hpw {
namespace {

// The empty check comes first, so line[0] is not read from an empty view; empty lines pass and can
// be part of a run.
bool NotStartingWithX(std::string_view line) { return line.empty() || line[0] != 'x'; }

// Reading with runs of taken lines in between gives the same lines as
// reading them one by one, wherever the fills cut the data.
TEST(LineReaderTest, TakenRunsAgreeWithLineReads) {
  const std::string data = std::string() +
                           "plain one\r\nplain two\r\nxstop here\r\nafter\rcr "
                           "only\r\nlone\nlf\r\n\r\nxx\r\nlast line\r\n"
                           "fifteen bytes..\r\nsixteen bytes...\r\nseventeen bytes..\r\n" +
                           std::string(40, 'w') + "\r\n" + std::string(33, 'y') + "\r" +
                           std::string(20, 'z') +
                           "\r\n"
                           "tail\x1a"
                           "ignored\r\n";
  for (size_t piece : {1u, 2u, 3u, 5u, 7u, 11u, 4096u}) {
    SCOPED_TRACE("piece " + std::to_string(piece));
    PieceSource source{data, piece};
    LineReader reader;
    InitLineReader(reader, ByteSource{&source, FillPiece});
    std::vector<std::string> lines;
    size_t taken_in_runs = 0;
    while (!LineReaderAtEnd(reader)) {
      std::string_view run;
      size_t taken = TakeLinesWhile(reader, NotStartingWithX, &run);
      taken_in_runs += taken;
      // A copy, so that each checked line can be cut off its front.
      std::string text(run);
      for (size_t i = 0; i < taken; ++i) {
        // Lines in a run keep their CR LF, and a lone LF inside one does not end it. After the
        // counted lines nothing may be left over.
        size_t end = text.find("\r\n");
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(NotStartingWithX(text.substr(0, end)));
        lines.push_back(text.substr(0, end));
        text.erase(0, end + 2);
      }
      EXPECT_EQ(text, "");
      // After a run the end must be tested again, or a read there would add an empty line. When
      // nothing was taken, the single read below gets past the line that stopped the run; without
      // it the loop would not end.
      if (taken > 0) continue;
      std::string line;
      ASSERT_EQ(ReadWholeLine(reader, &line), 0);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, ReadAll(data, piece));
    // With everything in one buffer, every CR LF line that passes goes in a
    // run: all but the x lines, the two CR-only lines and the last line.
    if (piece == 4096) {
      // The data holds 16 lines; less 2 x lines, 2 ended by CR alone and the unended tail, that is
      // 11. Smaller pieces are left out, as the cuts affect how many lines a run can take.
      EXPECT_EQ(taken_in_runs, 11u);
    }
  }
}

}  // namespace
}  // namespace hpw

namespace hpw {
namespace {

// Appends rather than assigns, since the rest of a line can arrive in several pieces.
int AppendPiece(void* context, std::string_view piece) {
  static_cast<std::string*>(context)->append(piece);
  return 0;
}

// A line's head and its rest, read in pieces of any size, give the line
// back whole, and leave the reader at the next line.
TEST(LineReaderTest, HeadAndRestOfALineGiveItWhole) {
  struct Case {
    const char* Name;
    std::string Data;
    size_t Head;
    std::vector<std::string> Heads;
    // Whether the head left bytes of its line unread. A line of exactly the head size is not cut,
    // so the reader has to look past the head for the line end.
    std::vector<bool> Cut;
  };
  const std::string long_line(40000, 'x');
  const Case cases[] = {
      {"short lines", "ab\r\ncd\r\n", 8, {"ab", "cd"}, {false, false}},
      {"line of exactly the head size", "abcd\r\nef\r\n", 4, {"abcd", "ef"}, {false, false}},
      {"one byte over", "abcde\r\nef\r\n", 4, {"abcd", "ef"}, {true, false}},
      {"lone LF is part of the line", "ab\ncdef\r\n", 4, {"ab\nc"}, {true}},
      {"no line end before the data ends", "abcdefgh", 4, {"abcd"}, {true}},
      {"ended by 0x1A",
       "abcdefgh\x1A"
       "ignored\r\n",
       4,
       {"abcd"},
       {true}},
      {"long line beyond the buffer",
       long_line + "\r\nnext\r\n",
       100,
       {long_line.substr(0, 100), "next"},
       {true, false}},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{3}, size_t{16384}}) {
      SCOPED_TRACE(std::string(c.Name) + " in pieces of " + std::to_string(piece));
      PieceSource source{c.Data, piece};
      LineReader reader;
      InitLineReader(reader, ByteSource{&source, FillPiece});
      std::vector<std::string> whole_lines = ReadAll(c.Data, piece);
      for (size_t i = 0; i < c.Heads.size(); ++i) {
        std::string scratch;
        std::string_view head;
        bool cut = false;
        ASSERT_EQ(ReadLineHead(reader, c.Head, &scratch, &head, &cut), 0);
        EXPECT_EQ(head, c.Heads[i]);
        EXPECT_EQ(cut, c.Cut[i]);
        std::string line(head);
        // A head that is not cut has its line end consumed with it, so the reader already stands
        // at the next line.
        if (cut) {
          ASSERT_EQ(ReadLineRest(reader, &line, AppendPiece), 0);
        }
        EXPECT_EQ(line, whole_lines.at(i));
      }
      EXPECT_TRUE(LineReaderAtEnd(reader));
    }
  }
}

TEST(LineReaderTest, SkippedRestLeavesTheNextLine) {
  PieceSource source{std::string(50000, 'y') + "\r\nnext\r\n", 1000};
  LineReader reader;
  InitLineReader(reader, ByteSource{&source, FillPiece});
  std::string scratch, line;
  std::string_view head;
  bool cut = false;
  ASSERT_EQ(ReadLineHead(reader, 255, &scratch, &head, &cut), 0);
  EXPECT_TRUE(cut);
  // With no function to receive it, the rest is read and dropped: 50000 - 255 = 49745 bytes and
  // the line end.
  ASSERT_EQ(ReadLineRest(reader, nullptr, nullptr), 0);
  ASSERT_EQ(ReadWholeLine(reader, &line), 0);
  EXPECT_EQ(line, "next");
}

}  // namespace
}  // namespace hpw
