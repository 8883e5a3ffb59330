// pkunzip's listing. The mail system reads it by line number and word
// position (handoff/archiver_handoff.h): line 5 carries the archive's
// summary, and the member lines follow it.
#pragma once

#include <string>

#include "zip/unzip_run.h"

namespace hpw::zip {

// The whole listing, every line ended with CR LF as DOS text is.
std::string FormatUnzipListing(const UnzipRequest& request, const UnzipReport& report);

}  // namespace hpw::zip
