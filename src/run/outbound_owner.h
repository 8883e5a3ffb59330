// The identity a run acts as, settled first thing at start-up, before
// anything under the drive is opened.
#pragma once

#include <string>

#include "platform/run_identity.h"
#include "run/start_paths.h"

namespace hpw {

// What is wrong with a data file (the database or the log) for the user the
// run acts as, with what to change; empty when that user may write it (or
// may make it in its folder).
struct DataFileProblem {
  std::string Text;
};

// For root: over an outbound folder of another user, becomes that user
// (saying so in one line on standard error) and stops with status 5 when
// that user may not write the database or the log; over root's own folder
// that others may change, stops with status 77. Anyone else goes on as is.
// Answers whom the run acts as from here on.
HostUser ActAsOutboundOwner(const StartPaths& paths);

// The problem of the data file at dos_path (what names "database" or
// "log", variable the variable its folder comes from) for user.
DataFileProblem DataFileProblemFor(const HostUser& user, const std::string& dos_path,
                                   const char* what, const std::string& variable);

}  // namespace hpw
