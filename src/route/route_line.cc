#include "route/route_line.h"

#include <cstdint>

#include "context/report.h"
#include "context/run_counters.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "text/integer_text.h"
#include "text/words.h"

namespace hpw {

namespace {

constexpr ReportColor kRouteColor = ReportColor::kLightMagenta;

// A part that is not wholly a number ("*", "/0") prints as 0.
BoundedString<3> NumberText(const String& part) {
  ParsedInteger parsed = ParseInteger(part.View());
  return FormatInteger(parsed.ErrorPosition == 0 ? parsed.Value : 0, 0);
}

String AppendHop(const String& text, const BoundedString<7>& hop) {
  if (hop == "*/*") return text + " */*";
  const String hop_text = hop;
  BoundedString<3> net = NumberText(LeftStr(hop_text, 3));
  BoundedString<3> node = NumberText(RightStr(hop_text, 3));
  return text + " " + net + "/" + node;
}

}  // namespace

String RouteLineText(const String& hop_list, const String& stamp_list, bool time_formatted) {
  String text = "  Route:";
  const int16_t hops = WordCount(hop_list);
  for (int16_t i = 1; i <= hops; ++i) {
    text = AppendHop(text, ExtractWords(hop_list, i, 1));
    BoundedString<7> stamp = ExtractWords(stamp_list, i, 1);
    if (time_formatted && !(stamp == "?")) text = text + stamp;
  }
  return text;
}

void WriteRouteLine(RunContext& run, TraceState& state) {
  const String text = RouteLineText(state.HopList, state.StampList, state.TimeFormatted);
  Check(WriteText(state.TempFile, text.View()));
  Check(WriteLineEnd(state.TempFile));
  if (state.TimeFormatted) Bump(run.Counters.TimeFormattedCount);
  // The line starts with two blanks, so "Route:" lines up under the file
  // name that the walk wrote after Indent blanks.
  ReportNewline(run);
  ReportWrite(run, kRouteColor, Replicate(" ", run.Indent - 2) + text);
  state.Changed = true;
}

}  // namespace hpw
