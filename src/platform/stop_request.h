// A request to stop the run, made by SIGTERM (a service manager's stop),
// SIGINT (Ctrl-C) or SIGHUP (the terminal gone). The handler only notes
// the signal; the walk looks at the note between top-level bundles, where
// stopping loses nothing: the bundle under way is finished or given up as
// after any failure, and the run then saves what it did. A second signal
// while the run stops ends the process at once, as the signal does by
// default; what the run leaves then is what a crash leaves, which the next
// run recovers from.
#pragma once

namespace hpw {

// Installs the handlers. A signal the caller ignores (nohup's SIGHUP)
// stays ignored.
void ArmStopRequest();

// The number of the first signal that asked for a stop; 0 while none did.
int StopRequestSignal();

// "SIGTERM", "SIGINT", "SIGHUP"; "another signal" for any other.
const char* StopSignalName(int signal_number);

}  // namespace hpw
