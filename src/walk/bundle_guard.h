// Other programs work on the outbound folder while a run is under way: the
// mailer adds messages to bundles, sends (deletes) them or puts new ones in
// their place. A bundle is therefore re-packed and recorded only while it is
// still the very file that was read; otherwise its handling is abandoned
// and the bundle stays exactly as the other program left it.
#pragma once

#include <optional>

#include "context/run_context.h"
#include "db/bundle_record.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "text/bounded_string.h"

namespace hpw {

enum AbandonReason {
  kNotAbandoned,
  kNotExtracted,      // the extractor did not do all of its work
  kInnerAbandoned,    // a bundle inside could not be handled
  kChangedMeanwhile,  // written to or replaced by another program
  kGoneMeanwhile,     // deleted (sent) by another program
  kNotRepacked,       // the re-pack did not put a new bundle in place
};

// The bundle's identity before anything is read of it; false when it is
// gone already.
bool IdentifyBundle(const BoundedString<12>& name, FileIdentity* identity);

// Runs an archiver command for the bundle, telling it which file the walk
// read, so that it works on that file only.
ProgramOutcome RunBundleCommand(RunContext& run, const String& tail, const FileIdentity& read);

// True when the extraction did all of its work: the command ended by
// itself with a status of 0 or 1 (members skipped or damaged as the bundle
// holds them, which the listing reports) and its listing reached the
// summary line.
bool ExtractionComplete(const ProgramOutcome& outcome, bool listing_complete);

// kNotAbandoned while the name still names the file as read.
AbandonReason CheckStillAsRead(const BoundedString<12>& name, const FileIdentity& read);

// Runs the re-pack command from the folder that holds the bundle and the
// work folder "x"; answers the identity of the bundle the archiver put in
// place, or none when it put none there.
std::optional<FileIdentity> RepackBundle(RunContext& run, const String& tail,
                                         const FileIdentity& read);

// Empties and removes the work folder, reports why the bundle is left as it
// is, and forgets it (record may be none below the top level).
void AbandonBundle(RunContext& run, const BoundedString<12>& name, AbandonReason reason,
                   BundleRecord* record);

// The size and packed time a folder search would show for the identity.
uint32_t SearchSizeOf(const FileIdentity& identity);
int32_t SearchTimeOf(const FileIdentity& identity);

}  // namespace hpw
