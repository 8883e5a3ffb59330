// The single program-wide state of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/run_counters.h"
#include "platform/dos_file.h"
#include "platform/file_ops.h"
#include "text/bounded_string.h"

namespace hpw {

// The database's records; the context only holds the head of their list.
struct BundleRecord;

// The top-level bundles of a run, for the one-line summary of a quiet run:
// the ones met, the ones met unchanged, the ones handled and recorded; the
// rest of those met were left alone.
struct BundleTally {
  int Met = 0;
  int Unchanged = 0;
  int Handled = 0;
};

// A quiet run's screen: the pieces of the line under way, shown at its end
// only when the line was marked as one the sysop must read (a bundle left
// alone, a failure, a tidy-up; context/report.h). The log gets every line.
struct QuietScreen {
  bool On = false;
  bool LineWanted = false;
  std::string Pieces;
  std::string Colours;  // one colour per byte of Pieces
};

// A busy flag of the mailer's that the run made and holds (walk/busy_flag.h).
struct HeldBusyFlag {
  std::string HostPath;
  FileIdentity Made;  // the file as it was made
  int Owner = 0;      // the process that made it
};

struct RunContext {
  BoundedString<80> ComSpec;
  BoundedString<80> HomeDir;
  BoundedString<80> SavedDir;
  BoundedString<80> RunStamp;
  BoundedString<4> HourStamp;
  uint16_t StartSeconds = 0;
  uint16_t StartDayOfWeek = 0;
  BoundedString<3> OwnNet;
  BoundedString<3> OwnNode;
  BoundedString<7> OwnNetNode;
  BoundedString<7> OwnNodeDotNet;
  BoundedString<7> DestNetNode;
  int16_t Depth = 0;   // of the walk: 0 in \MAILOUT, one more in each work folder further in
  int16_t Indent = 0;  // of the report's lines on the screen and in the log
  // "Kelvo" on the command line: every archiver listing is copied into the
  // report in place of its summary words.
  bool CopyListings = false;
  QuietScreen Quiet;
  BundleTally Bundles;
  unsigned char PkSignature[4] = {0x50, 0x4B, 0x03, 0x04};
  TextFile LogFile;
  TextFile DatFile;
  BundleRecord* BundleList = nullptr;
  RunCounters Counters;
  // What the run holds outside its own files, given back on every way out
  // of it, a run-time error's too (run/run_clean_up.h): the mailer's busy
  // flags it made, and a dry run's scratch folder (a host path; empty for a
  // real run).
  std::vector<HeldBusyFlag> BusyFlags;
  std::string ScratchDrive;
};

// The work folder a bundle is extracted into, beside the bundle: in
// \MAILOUT for a top-level bundle, in the work folder around it for a
// nested one.
inline constexpr char kWorkFolder[] = "x";

// The indentation the report's lines gain with each level of the walk.
inline constexpr int16_t kIndentStep = 3;

// In \MAILOUT: the bundles here are the database's entries, and nothing is
// erased.
inline bool InOutboundFolder(const RunContext& run) { return run.Depth == 0; }

// In the work folder of a bundle, at any depth: a file that is not packed
// back is erased, so that the bundle around it keeps it as it was.
inline bool InWorkFolder(const RunContext& run) { return run.Depth > 0; }

// In the work folder of a top-level bundle: the bundles here are that
// entry's members in the database.
inline bool InTopLevelWorkFolder(const RunContext& run) { return run.Depth == 1; }

}  // namespace hpw
