// hopward --check: the set-up a run would use, resolved, each item with its
// verdict, for a sysop to look at before the first run. Nothing is made,
// changed or removed; the items are judged by what the host says of them
// (whether they are there, and their owner and permission bits for the user
// the run acts as).
#pragma once

#include <string>
#include <vector>

#include "run/start_paths.h"

namespace hpw {

struct SetUpItem {
  std::string Name;     // "SCHEDULE.BBS"
  std::string Where;    // "C:\GT\SCHEDULE.BBS (/srv/bbs/GT/SCHEDULE.BBS)"
  std::string Problem;  // empty when the item is good
  std::string Note;     // what else there is to say ("own address 101/205")
};

// Every item, in the order a run meets them.
std::vector<SetUpItem> ResolveSetUp(const StartPaths& paths);

// "NAME  WHERE: ok, NOTE" or "NAME  WHERE: WRONG: PROBLEM".
std::string SetUpItemLine(const SetUpItem& item);

// Prints the items on standard output and ends the process: 0 when every
// one is good, the set-up status otherwise.
[[noreturn]] void ShowSetUp(const StartPaths& paths);

}  // namespace hpw
