// Reads the listing file "txt" the extractor just wrote: adds its summary
// words to the bundle's report line and reports the members it could not
// extract properly. With run.CopyListings ("Kelvo" on the command line),
// copies the listing into the report instead.
#pragma once

#include "context/run_context.h"
#include "text/bounded_string.h"

namespace hpw {

// True when the listing reached its summary line: a shorter one is what an
// extractor leaves that did not finish.
bool CheckListing(RunContext& run, bool is_zip);

}  // namespace hpw
