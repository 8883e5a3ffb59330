// Handles every ordinary file of the current folder: bundles are
// extracted into the work folder "x", walked there one level deeper and
// re-packed when something inside changed; messages inside a work folder
// are traced; everything else inside a work folder is erased.
#pragma once

#include "context/run_context.h"
#include "db/bundle_record.h"
#include "text/bounded_string.h"

namespace hpw {

// True when a message of this folder was changed or a bundle of it was
// re-packed. parent_record is the top-level bundle's entry when walking its
// work folder (used at the first nested level), otherwise none.
bool WalkFolder(RunContext& run, BundleRecord* parent_record);

enum FileKind { kBundleFile, kMessageFile, kOtherFile };

// Bundles begin with B0 or G0; messages with M; the test is case-sensitive.
FileKind KindOfFile(const BoundedString<12>& name);

// "789/456" from B0XYZ456.789: the extension, a slash, characters 6 to 8.
BoundedString<7> DestinationOf(const BoundedString<12>& name);

}  // namespace hpw
