// Rewrites one message file so that a current Route line stands directly in
// front of each of its ".ORIGIN:" lines. The message is streamed through
// HOPWARD.$$$ in the current folder; at the end the message file is gone
// and the copy has taken its name if a Route line was written.
#pragma once

#include "context/run_context.h"
#include "route/trace_state.h"
#include "text/bounded_string.h"

namespace hpw {

inline constexpr const char* kTraceTempName = "HOPWARD.$$$";

// True when the message was replaced by its rewritten copy, false when the
// message file was erased (no Route line written). A symbolic link in the
// place of the message or of the copy is refused: with link_refused given,
// it is set and the message is left as it is (false); without, the run
// stops.
bool TraceMessage(RunContext& run, const String& file_name, bool* link_refused = nullptr);

// The steps of the trace, open to the tests of the route tables.

// Rebuilds HopList, StampList, HopCount and TimeFormatted from the Route line
// in state.Line; PrevNet carries over from earlier hops of the message.
void ParseRouteLine(TraceState& state);

// Decides at an origin line how the route continues (reporting the case and
// counting it) and brings HopList, StampList and TimeFormatted up to date.
void DecideRoute(RunContext& run, TraceState& state);

}  // namespace hpw
