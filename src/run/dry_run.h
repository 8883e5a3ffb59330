// hopward --dry-run: the run on private copies. The files directly in
// \MAILOUT (the bundles and the rest, with their times and modes) are copied
// into a scratch folder that becomes the current drive's folder, the
// database loaded from the real file is saved there, and the log is written
// there; the screen gets the report a real run would give, Route lines and
// all. \MAILOUT, the database and the log stay as they are, byte for byte
// and time for time, and the scratch folder is removed at the end, a
// run-time error's end too (run/run_clean_up.h).
#pragma once

#include <string>

namespace hpw {

// The scratch folder: a new folder below TMPDIR (or /tmp) with a MAILOUT
// folder holding copies of the files of the real \MAILOUT. Empty, with the
// reason in *why, when it cannot be made.
std::string MakeScratchDrive(const std::string& outbound_host, std::string* why);

// Makes the scratch folder the current drive's folder and the current
// folder, for this process and the commands it starts; the mailer's busy
// flags are not looked at (the copies are the run's own).
void EnterScratchDrive(const std::string& scratch);

// Removes the scratch folder with everything in it; what cannot be removed
// is passed over (the run is ending).
void RemoveScratchDrive(const std::string& scratch);

}  // namespace hpw
