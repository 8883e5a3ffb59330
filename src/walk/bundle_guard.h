// Other programs work on the outbound folder while a run is under way: the
// mailer adds messages to bundles, sends (deletes) them or puts new ones in
// their place. A bundle is therefore re-packed and recorded only while it is
// still the very file that was read; otherwise its handling is abandoned
// and the bundle stays exactly as the other program left it.
#pragma once

#include <optional>
#include <string>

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
  kOpenForReading,    // another program has it open for reading (the mailer sending it)
  kOpenForWriting,    // another program has it open for writing
  kNotRepacked,       // the re-pack did not put a new bundle in place
  kAccessDenied,      // the run may not read it
  kReadFault,         // reading it failed: an I/O error
  kNotRegularFile,    // a FIFO, socket or device in a bundle's name
  kTooLarge,          // 4 GiB or more, more than a folder search can show
  kLinkRefused,       // a symbolic link put in its work folder, which no operation follows
};

// True for a reason a sysop must act on: the bundle stays as it is on every
// run until it is mended or taken away. The others pass by themselves (the
// next run handles the bundle), and a bundle left for a bundle inside it
// counts as that one does.
bool NeedsCare(AbandonReason reason);

// The reason for a DOS error met when the bundle's first bytes were read.
AbandonReason ReadFailureReason(int dos_error);

// How an archiver ended with the bundle, as the walk reads its answer: the
// reason the bundle is left alone (kNotAbandoned when it did its work), the
// identity of the bundle a re-pack put in place, and the archiver's own
// words for a lasting failure.
struct ArchiverAnswer {
  AbandonReason Reason = kNotAbandoned;
  std::optional<FileIdentity> Placed;
  std::string Why;
};

// The bundle's identity before anything is read of it; false when it is
// gone already.
bool IdentifyBundle(const BoundedString<12>& name, FileIdentity* identity);

// Runs an archiver command for the bundle, telling it which file the walk
// read, so that it works on that file only, and where to write its answer
// (a DOS path, kept clear of an earlier answer); *answer is what it wrote,
// an empty text when it wrote none.
ProgramOutcome RunBundleCommand(RunContext& run, const String& tail, const FileIdentity& read,
                                const std::string& answer_path, std::string* answer);

// The extractor's answer: kNotAbandoned when it read the bundle as the walk
// saw it, kGoneMeanwhile or kChangedMeanwhile when another program removed
// or changed it, kNotExtracted otherwise (an extractor that ended without
// an answer did not do its work either).
ArchiverAnswer ExtractorAnswer(const std::string& line);

// Where an extractor writes its answer: in the work folder it extracts to,
// which is the current folder while it runs.
inline constexpr char kExtractorAnswer[] = "EXTRACTD.ID";

// True when the extraction did all of its work: the command ended by
// itself with a status of 0 or 1 (members skipped or damaged as the bundle
// holds them, which the listing reports) and its listing reached the
// summary line.
bool ExtractionComplete(const ProgramOutcome& outcome, bool listing_complete);

// kNotAbandoned while the name still names the file as read.
AbandonReason CheckStillAsRead(const BoundedString<12>& name, const FileIdentity& read);

// Runs the re-pack command from the folder that holds the bundle and the
// work folder; answers the identity of the bundle the archiver put in
// place, or why it put none there.
ArchiverAnswer RepackBundle(RunContext& run, const String& tail, const FileIdentity& read);

// Empties and removes the work folder, reports why the bundle is left as it
// is (with the archiver's words when it gave any), counts it when a sysop
// must act, and gives it up in the database (record may be none below the
// top level).
void AbandonBundle(RunContext& run, const BoundedString<12>& name, AbandonReason reason,
                   BundleRecord* record, const std::string& why = std::string());

// Ends the bundle's report line with why it is left alone before a byte of
// it was read, counts it when a sysop must act, and gives it up in the
// database (record may be none below the top level).
void LeaveUnread(RunContext& run, AbandonReason reason, BundleRecord* record);

// The size and packed time a folder search would show for the identity.
uint32_t SearchSizeOf(const FileIdentity& identity);
int32_t SearchTimeOf(const FileIdentity& identity);

}  // namespace hpw
