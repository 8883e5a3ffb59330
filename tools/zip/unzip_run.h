// What pkunzip does with one archive, gathered before anything is printed:
// the listing shows its counts on a fixed line above the member lines.
#pragma once

#include <string>
#include <vector>

#include "common/bundle_replace.h"

namespace hpw::zip {

enum UnzipMode { kUnzipExtract, kUnzipTest, kUnzipList };

struct UnzipRequest {
  UnzipMode Mode = kUnzipExtract;
  std::string ArchiveArgument;        // the DOS path exactly as given
  std::vector<std::string> Patterns;  // DOS wildcard patterns; empty: every member
};

struct UnzipReport {
  bool ArchiveRead = false;
  std::string ArchiveProblem;  // why it could not be read
  int Members = 0;             // entries in the archive
  int Handled = 0;             // extracted, tested good, or listed
  bool Warnings = false;       // a member was skipped or failed
  // Why not every member that was to be written was written (or the bundle
  // changed while it was read); the listing then has no summary.
  std::string Incomplete;
  std::vector<std::string> Lines;  // one per member worth a word
  // The answer for the walk: the bundle read, unchanged, or why not.
  tool::BundleOutcome Outcome;
};

UnzipReport RunUnzip(const UnzipRequest& request, const tool::BundleHandOff& hand_off);

}  // namespace hpw::zip
