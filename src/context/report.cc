#include "context/report.h"

#include "platform/console.h"
#include "platform/dos_error.h"

namespace hpw {

void ReportWrite(RunContext& run, ConsoleColor color, const String& text) {
  ConsoleSetColor(color);
  Check(ConsoleWrite(text.View()));
  Check(WriteText(run.LogFile, text.View()));
}

void ReportNewline(RunContext& run) {
  Check(ConsoleNewline());
  Check(WriteLineEnd(run.LogFile));
}

}  // namespace hpw
