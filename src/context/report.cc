/*
 * Sends each report piece to the screen in its colour and to the log without colour, the screen
 * first except in a block. In a quiet run, pieces collect in run.Quiet until the line end, which
 * shows them if the line was marked by then and drops them otherwise; the log still gets them. A
 * failed write is noted with its target before Check acts on the error. ScreenLine bypasses both
 * the log and the quiet hold.
 */
#include "context/report.h"

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/failure_report.h"
#include "text/visible_text.h"

namespace hpw {

namespace {

void NoteScreenWrite(int error) {
  if (error == kDosOk) return;
  NoteFailure(
      {"cannot write the report to", "the screen", "standard output", error, std::string()});
}

void HoldForQuietScreen(QuietScreen& quiet, ReportColor color, std::string_view piece) {
  quiet.Pieces.append(piece);
  // One colour byte goes in per text byte, so both strings stay equally long and ShowQuietLine can
  // index them together.
  quiet.Colours.append(piece.size(), static_cast<char>(color));
}

// Sends the held line, in its colours, when it is wanted, and forgets it;
// true when the line end is to follow.
bool ShowQuietLine(QuietScreen& quiet) {
  const bool wanted = quiet.LineWanted;
  size_t start = 0;
  while (wanted && start < quiet.Pieces.size()) {
    // Neighbouring bytes of one colour go out in one write: "ab" in green and "c" in red hold
    // colours 2, 2, 4, so bytes 0 and 1 are written, then byte 2.
    size_t end = start;
    while (end < quiet.Pieces.size() && quiet.Colours[end] == quiet.Colours[start]) ++end;
    ConsoleSetColor(static_cast<unsigned char>(quiet.Colours[start]));
    const int screen_error =
        ConsoleWrite(std::string_view(quiet.Pieces).substr(start, end - start));
    NoteScreenWrite(screen_error);
    Check(screen_error);
    start = end;
  }
  // An unwanted line is cleared too, or its text and mark would carry over into the next one.
  quiet = QuietScreen{true, false, std::string(), std::string()};
  return wanted;
}

// The result views either text or *scratch, so both must outlive it.
std::string_view Shown(std::string_view text, std::string* scratch) {
  if (!HasControlBytes(text)) return text;
  *scratch = ShownText(text);
  return *scratch;
}

void ScreenPiece(RunContext& run, ReportColor color, std::string_view piece) {
  if (run.Quiet.On) {
    HoldForQuietScreen(run.Quiet, color, piece);
    return;
  }
  ConsoleSetColor(static_cast<int>(color));
  const int screen_error = ConsoleWrite(piece);
  NoteScreenWrite(screen_error);
  Check(screen_error);
}

void ScreenLineEnd(RunContext& run) {
  // A dropped line gets no line end either, which would leave a blank row on the screen.
  if (run.Quiet.On && !ShowQuietLine(run.Quiet)) return;
  const int screen_error = ConsoleNewline();
  NoteScreenWrite(screen_error);
  Check(screen_error);
}

void LogPiece(RunContext& run, std::string_view piece) {
  const int log_error = WriteText(run.LogFile, piece);
  NoteOperation("cannot write to the log", run.LogFile.Name, log_error);
  Check(log_error);
}

void LogLineEnd(RunContext& run) {
  const int log_error = WriteLineEnd(run.LogFile);
  NoteOperation("cannot write to the log", run.LogFile.Name, log_error);
  Check(log_error);
}

}  // namespace

void ScreenLine(ReportColor color, const std::string& text) {
  ConsoleSetColor(static_cast<int>(color));
  int screen_error = ConsoleWrite(text);
  // The line end is tried only after a good write, so the first error is the one reported.
  if (screen_error == kDosOk) screen_error = ConsoleNewline();
  NoteScreenWrite(screen_error);
  Check(screen_error);
}

// Much of what the report shows comes from the bundles (message headers,
// member names): a control byte in it is written out, never sent, on the
// screen and in the log alike.
void ReportWrite(RunContext& run, ReportColor color, const String& text) {
  std::string shown;
  const std::string_view piece = Shown(text.View(), &shown);
  ScreenPiece(run, color, piece);
  LogPiece(run, piece);
}

void ReportNewline(RunContext& run) {
  ScreenLineEnd(run);
  LogLineEnd(run);
}

void ReportBlockLogFirst(RunContext& run, const std::vector<ReportPiece>& pieces) {
  std::vector<std::string> shown(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].LineEnd) {
      LogLineEnd(run);
    } else {
      LogPiece(run, Shown(pieces[i].Text.View(), &shown[i]));
    }
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].LineEnd) {
      ScreenLineEnd(run);
    } else {
      ScreenPiece(run, pieces[i].Color, Shown(pieces[i].Text.View(), &shown[i]));
    }
  }
}

}  // namespace hpw
