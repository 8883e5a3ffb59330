// How an archiver works on a bundle the walk read. The walk names the
// bundle it read (handoff::kBundleIdentityVariable) and a file for the
// archiver's answer (handoff::kNewBundleVariable). An extractor reads the
// bundle only while it is that very file; a re-packer puts its new archive
// in the bundle's place only while the bundle is that very file, unchanged
// and open in no other program. The answer is one line: the identity of
// the file that stands as the bundle, or a word of handoff::ArchiverOutcome.
//
// Every step of this lives here: the hand-off read from the environment,
// the temporary file (HPWPACK.$$$, its lock and its mark), the owner and
// mode carried over, the exchange, the lease, giving up, and the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "handoff/archiver_handoff.h"
#include "platform/file_ops.h"

namespace hpw::tool {

// What the walk told the archiver. Read once, in main, and handed down.
struct BundleHandOff {
  // The walk named the bundle it read. Identity is empty when the value
  // was no identity; such a hand-off matches no file.
  bool Expected = false;
  std::optional<FileIdentity> Identity;
  // The host path of the file for the answer; empty when none was asked.
  std::string OutcomePath;
};

BundleHandOff HandOffFromEnvironment();

// How a guarded read or a replace ended. Why says what went wrong, for
// standard error and the listing; Bundle is, for kPlaced, the file that
// stands as the bundle.
struct BundleOutcome {
  handoff::ArchiverOutcome Outcome = handoff::ArchiverOutcome::kFailed;
  std::string Why;
  FileIdentity Bundle;
};

BundleOutcome Placed(const FileIdentity& bundle);
BundleOutcome Failed(std::string why);

// Writes the answer into the hand-off's outcome file, when one was asked
// for: the identity for kPlaced, else the outcome's word ("failed" followed
// by a blank and Why). The file is made anew, never written through a
// planted link. False when it could not be written.
bool ReportOutcome(const BundleHandOff& hand_off, const BundleOutcome& outcome);

// ---- Extractors ----------------------------------------------------------

// Runs read_archive, which reads the archive at host_path by that path, only when
// the path names the bundle of the hand-off, and looks again once it has
// run. Answers kPlaced (with the bundle's identity) when the bundle was that
// file before the first read and still is after the last, unchanged, or
// when no bundle was named; kGone or kChanged (kFailed when the hand-off
// holds no identity) with Why otherwise. When the first look fails,
// read_archive does not run; when the second fails, what it saw may not be
// what the bundle holds. Writes no answer: the extractor knows more.
BundleOutcome GuardedRead(const std::string& host_path, const BundleHandOff& hand_off,
                          const std::function<void()>& read_archive);

// The answer when the archive's DOS name could not be resolved to a file
// (why says so): kGone when the walk named a bundle of that name and there
// is none now, else kFailed.
BundleOutcome UnresolvedArchive(const BundleHandOff& hand_off, std::string_view dos_path,
                                const std::string& why);

// An extractor's answer: the guarded read's, unless that read the bundle
// as it was and the extractor could not do its work for a lasting reason.
BundleOutcome AfterRead(const BundleOutcome& guarded, const std::string& lasting_problem);

// ---- Re-packers ----------------------------------------------------------

// The archive being replaced, open for reading (Handle -1 when there is
// none and a new one is made), and the new archive, open for writing.
struct OldArchive {
  int Handle = -1;
  uint64_t Size = 0;
};
struct NewArchive {
  int Handle = -1;
  std::string HostPath;  // the temporary file's
};
// Writes every member of the new archive, reading the old one where it
// keeps members; false with *why when it cannot.
using MemberWriter =
    std::function<bool(const OldArchive& old, const NewArchive& out, std::string* why)>;

// Bytes for the new archive; false with *why on failure.
bool WriteToArchive(const NewArchive& out, std::string_view bytes, std::string* why);

// Makes a new archive in host_target's place from what write_members
// writes, and answers how it ended (the answer is written too, when the
// hand-off asks for one).
//
// When the hand-off names the bundle the walk read, the old archive is read
// through one descriptor that is that very file, and the new one takes its
// place by an exchange, never a rename: a bundle that is gone is not made
// anew (kGone); one that is not the file the walk read, before the read or
// when exchanged out, is put back as it was (kChanged); one that another
// program has open when exchanged out (the write lease is refused) is put
// back too (kOpenForReading or kOpenForWriting, as the other opener does).
// Where no lease can be had, the identity alone decides. Without a named
// bundle the new archive is renamed into place, made anew when missing.
//
// The new archive is written to HPWPACK.$$$ beside the target (another
// temporary name when one not ours stands there, or another archiver is
// writing it), marked as ours and locked until it is in place or removed;
// it gets the old archive's owner, group and mode where the process may set
// them, and is synced before it takes the old one's place. On any failure
// the target is as the other programs left it and the temporary file is
// gone (or, unidentifiable, left marked for the next re-pack to clear).
BundleOutcome ReplaceBundle(const std::string& host_target, const BundleHandOff& hand_off,
                            const MemberWriter& write_members);

// ---- The mark of a temporary file ----------------------------------------

// Marks a temporary file as one of ours, so that a later re-pack may clear
// it when a killed archiver left it; false when the file system keeps no
// mark.
bool MarkAsOurTemporary(int fd);
bool IsMarkedOurTemporary(int fd);

// The identity of a file as the file table describes it.
FileIdentity IdentityOfInfo(const HostFileInfo& info);

}  // namespace hpw::tool
