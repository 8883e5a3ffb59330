// One outbound folder with every kind of bundle, copied for each run of a
// test that breaks hopward off somewhere, and what is wrong with a copy after
// the run that follows: the fixture of the tests that kill hopward at each
// command and that fail its file operations at each call.
#pragma once

#include <string>
#include <vector>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {

// A file of the outbound folder: loose in MAILOUT (Bundle empty) or a member
// of the bundle at the path Bundle ("G0CCC500.101/B0MID001.101").
struct Piece {
  std::string Bundle;
  std::string Name;
  std::string Bytes;
  // What a complete run leaves, "@" in place of the run's hour stamp;
  // empty when the file must stay as it is.
  std::string After;
};

struct BundleKind {
  std::string Path;
  bool Zip;
};

// Zip and ARC at the top, nested at indent 3 and 6, a nested bundle without
// messages, messages with and without Route lines, other files that are
// extracted and erased or never extracted, a message and another file loose
// in MAILOUT.
extern const std::vector<BundleKind> kBundles;
extern const std::vector<Piece> kPieces;

// What a bundle changed after a complete run adds: a new message in a
// bundle whose nested bundles are then known, and a new ARC bundle.
extern const std::vector<Piece> kLaterPieces;

// The folder as a complete run leaves the pieces.
TreeContents ExpectedTree(const std::vector<Piece>& pieces);

// The archivers write a new archive as HPWPACK.$$$ beside the old one, and
// an extracted member over an existing file as HPWxxxxx.$$$: one line for
// each such file below the folder.
std::string HalfWrittenArchives(const std::string& host_folder);

class OutboundRunTest : public E2eTest {
 protected:
  // Builds the bundles from the inside out in a staging folder, with the
  // real zip and arc.
  void MakeOutbound(const std::vector<BundleKind>& bundles, const std::vector<Piece>& pieces);

  // A fresh copy of the prepared drive (times kept), in a short folder.
  std::string CopyOfDrive();
  static void RemoveDrive(const std::string& drive);

  ProgramResult HopwardOn(const std::string& drive, const std::string& comspec) const;

  // What is wrong after the run that follows a broken-off one: its status
  // when not 0, else what FaultsOf finds (the stamps of the runs before, of
  // the broken run and of this one marked) and any archive an archiver left
  // half written: what a killed archiver left beside its archive is gone
  // once that archive has been updated again.
  std::string FaultsAfterResumedRun(const std::string& drive, const TreeContents& expected,
                                    std::vector<std::string> stamps, const ProgramResult& broken,
                                    const ProgramResult& resumed);

  // The folder after a complete run, then changed: the database and the log
  // exist, two bundles are as that run left them, one has a new message and
  // one is new. Answers what the folder must hold after the next run, and
  // sets the stamps of the complete run.
  TreeContents MakeOutboundAfterAnEarlierRun(std::vector<std::string>* stamps);
};

}  // namespace hpw::e2e
