// Reads the listing file "txt" the extractor just wrote: adds its summary
// words to the bundle's report line and reports the members it could not
// extract properly. With run.CopyListings ("Kelvo" on the command line),
// copies the listing into the report instead.
#pragma once

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

// True when the listing reached its summary line: a shorter one is what an
// extractor leaves that did not finish. A symbolic link in the listing's
// place (or in the work folder's) is refused: with link_refused given, it
// is set and the answer is false; without, the run stops.
bool CheckListing(RunContext& run, bool is_zip, bool* link_refused = nullptr);

}  // namespace hpw
