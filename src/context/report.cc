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

}  // namespace

// Much of what the report shows comes from the bundles (message headers,
// member names): a control byte in it is written out, never sent, on the
// screen and in the log alike.
void ReportWrite(RunContext& run, ReportColor color, const String& text) {
  std::string shown;
  std::string_view piece = text.View();
  if (HasControlBytes(piece)) {
    shown = ShownText(piece);
    piece = shown;
  }
  ConsoleSetColor(static_cast<int>(color));
  const int screen_error = ConsoleWrite(piece);
  NoteScreenWrite(screen_error);
  Check(screen_error);
  const int log_error = WriteText(run.LogFile, piece);
  NoteOperation("cannot write to the log", run.LogFile.Name, log_error);
  Check(log_error);
}

void ReportNewline(RunContext& run) {
  const int screen_error = ConsoleNewline();
  NoteScreenWrite(screen_error);
  Check(screen_error);
  const int log_error = WriteLineEnd(run.LogFile);
  NoteOperation("cannot write to the log", run.LogFile.Name, log_error);
  Check(log_error);
}

}  // namespace hpw
