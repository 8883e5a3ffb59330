// The report channel: every piece goes to the screen in its colour and,
// without colour, to the log; a line is ended explicitly.
#pragma once

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

using ConsoleColor = int;

void ReportWrite(RunContext& run, ConsoleColor color, const String& text);
void ReportNewline(RunContext& run);

}  // namespace hpw
