// The report channel: every piece goes to the screen in its colour and,
// without colour, to the log; a line is ended explicitly.
#pragma once

#include <string>
#include <vector>

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

// The screen colours of the report, numbered as the DOS text palette; the
// log has none.
enum class ReportColor : int {
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
};

void ReportWrite(RunContext& run, ReportColor color, const String& text);
void ReportNewline(RunContext& run);

// One piece of a block: text in its colour, or a line end.
struct ReportPiece {
  ReportColor Color = ReportColor::kCyan;
  String Text;
  bool LineEnd = false;
};

// Writes the whole block into the log before any of it goes to the screen:
// for the banner, so that the log's entry begins with it even when the
// screen fails at its first write.
void ReportBlockLogFirst(RunContext& run, const std::vector<ReportPiece>& pieces);

// Marks the line under way as one the sysop must read (a bundle left alone,
// a failure, a tidy-up): a quiet run shows only these on the screen.
inline void ReportNeedsAttention(RunContext& run) { run.Quiet.LineWanted = true; }

// A line on the screen only (a quiet run's summary), in the colour.
void ScreenLine(ReportColor color, const std::string& text);

}  // namespace hpw
