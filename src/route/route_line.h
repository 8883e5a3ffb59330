// Writes the Route line of a traced message into its copy and the report.
#pragma once

#include "context/run_context.h"
#include "route/trace_state.h"
#include "text/bounded_string.h"

namespace hpw {

// The Route line for the hop and stamp lists: "  Route:" and one word per
// hop, numbers without leading zeros, stamps only when time_formatted.
String RouteLineText(const String& hop_list, const String& stamp_list, bool time_formatted);

// Writes the Route line to state.TempFile (CR LF ended), counts it when it
// carries stamps, shows it on a new report line and marks the message changed.
void WriteRouteLine(RunContext& run, TraceState& state);

}  // namespace hpw
