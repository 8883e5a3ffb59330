// The mailer's busy flags. A mailer such as binkd keeps, in the outbound
// folder of its own zone, a flag file per node while it calls that node
// (NNNNnnnn.csy) and while a session with it is under way (NNNNnnnn.bsy):
// in a session it reads the node's bundles and, once the other side has
// them, deletes or truncates them. A bundle re-packed in that time is lost
// to the mailer's clean-up, and the other side gets the old text. So while
// a top-level bundle is read and re-packed, hopward holds the destination's
// .bsy flag itself, made the way the mailer makes it (created exclusively,
// holding the process id and a line end); the mailer then leaves the node
// alone, and hopward leaves the bundle alone while the mailer holds either
// flag.
//
// HPWBUSYDIR names that folder as a host path; unset or empty, no flag is
// looked at or made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/run_context.h"
#include "db/bundle_record.h"

namespace hpw {

inline constexpr char kBusyDirVariable[] = "HPWBUSYDIR";

// The net and node of a destination as the walk names it ("101/300");
// false unless both are decimal numbers of at most 65535.
bool ParseNetNode(std::string_view destination, uint16_t* net, uint16_t* node);

// "0065012c" for 101/300: net and node as four and four lower-case
// hexadecimal digits, as the mailer names its flags.
std::string BusyFlagStem(uint16_t net, uint16_t node);

enum class BusyAnswer {
  kNotAsked,    // no folder of flags is set: nothing looked at or made
  kHeld,        // the flag is made and held
  kMailerBusy,  // the mailer holds the node's .bsy or .csy flag
  kNoNode,      // the destination is no net and node number
  kCannotMake,  // the flag could not be made (Error says why)
};

// A flag taken for one destination, noted in the run's list of held flags
// (RunContext::BusyFlags). It is given back by ReleaseBusyFlag or when the
// struct goes, whichever comes first; only a flag this process made, and
// only while the file is still the one it made, is removed.
struct BusyFlag {
  BusyAnswer Answer = BusyAnswer::kNotAsked;
  std::string Stem;                             // "0065012c", once the destination was read
  std::string HostPath;                         // the .bsy flag while it is held
  int Error = 0;                                // the DOS error for kCannotMake
  std::vector<HeldBusyFlag>* HeldIn = nullptr;  // the run's list, while it is held

  BusyFlag() = default;
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
  BusyFlag(BusyFlag&& other) noexcept;
  BusyFlag& operator=(BusyFlag&& other) noexcept;
  ~BusyFlag();
};

// Takes the destination's flag in the folder busy_dir (a host path; empty:
// kNotAsked) and notes it in held. The mailer's .csy flag is looked at
// before and after the .bsy flag is made, so a call it has begun meanwhile
// is seen too. hopward's flags carry a mark of their own (an extended
// attribute, where the file system keeps them): a marked flag whose process
// is gone, left by a run killed outright, is removed and the flag taken
// anew.
BusyFlag TakeBusyFlag(std::vector<HeldBusyFlag>& held, std::string_view busy_dir,
                      std::string_view destination);

// Removes the flag when this process holds it; nothing otherwise.
void ReleaseBusyFlag(BusyFlag& flag);

// Removes every flag in the list that this process made: for the ways out
// of a run that do not come back through the walk (a run-time error, a
// stop request; run/run_clean_up.h). Not for a signal handler: the file
// table is not safe there.
void ReleaseAllBusyFlags(std::vector<HeldBusyFlag>& held);

// For a top-level bundle that is about to be read: takes its destination's
// flag when HPWBUSYDIR is set. False when the bundle is to be left alone
// for the next run; the report then says why, and the bundle's entry is
// forgotten, so that the next run handles it afresh.
// The destination is the one the walk took from the name (run.DestNetNode).
bool KeepMailerAway(RunContext& run, BundleRecord* record, BusyFlag* flag);

}  // namespace hpw
