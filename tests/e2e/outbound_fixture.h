// Reading back a whole outbound folder after a run, nested bundles opened
// with the real archivers, and the database that folder calls for: the
// checks that a run broken off anywhere and then resumed must still pass.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hpw::e2e {

// Everything a folder holds, keyed by its path below the folder. A bundle
// stands as "NAME/" (empty bytes) and its members as "NAME/MEMBER"; nested
// bundles the same way one level further in. A sub-folder is "NAME/" with
// the bytes "<folder>" and is not looked into.
using TreeContents = std::map<std::string, std::string>;

inline constexpr char kFolderMark[] = "<folder>";

// A bundle name as the walk tells it: "B0" or "G0" in front.
bool IsBundleName(const std::string& name);

// The members of one bundle (zip or ARC by its first bytes), extracted with
// Info-ZIP unzip or Debian's arc, nested bundles opened; keys under prefix.
void ReadBundleInto(const std::string& host_bundle, const std::string& prefix, TreeContents* tree);

// Every entry of the folder, hidden ones included, bundles opened.
TreeContents ReadOutboundTree(const std::string& host_folder);

// The bundles directly in the folder that Info-ZIP's "unzip -t" or Debian's
// "arc t" finds fault with, one line each; empty when every one is sound.
std::string BundlesFailingTheirTest(const std::string& host_folder);

// The lines of the two trees that differ, one per line, for a failure text.
std::string TreeDifference(const TreeContents& expected, const TreeContents& actual);

// What is wrong with the drive after a run that went to its end; empty when
// nothing is: a message in a bundle whose Route lines are out of place, the
// folder unlike the expected one once the hour stamps of the runs that
// touched it are marked, a database that does not fit the folder.
std::string FaultsOf(const std::string& host_drive, const TreeContents& expected,
                     const std::vector<std::string>& stamps);

// The text with "OWN" + stamp, where stamp is one of the given hour stamps
// and a blank or CR follows, written as "OWN@": the hour stamps of the runs
// that touched a message no longer tell runs apart.
std::string WithStampsMarked(const std::string& text, const std::string& own_hop,
                             const std::vector<std::string>& stamps);

// Empty when every origin line of the message has exactly one Route line
// directly before it and no Route line stands anywhere else; otherwise
// what is wrong.
std::string RouteLineFault(const std::string& message);

// The database as sets: each top-level line with the member lines after it.
using DatabaseContents = std::map<std::string, std::set<std::string>>;

// Reads HOPWARD.DAT text; lines that are not CR LF ended, empty lines and a
// member line before any bundle are reported in *fault.
DatabaseContents ParseDatabase(const std::string& text, std::string* fault);

// What HOPWARD.DAT must hold for the folder as it is now: one top-level line
// per bundle with its size and packed date-time, and a member line for
// each bundle directly inside it.
DatabaseContents DatabaseFor(const std::string& host_folder, const TreeContents& tree);

// The database's line for each nested bundle of a top-level bundle, by name:
// "   NAME SIZE CRC", the size and checksum (zip: CRC-32, ARC: CRC-16) of the
// member as Info-ZIP's unzip or arc extracts it, worked out bit by bit.
std::map<std::string, std::string> MemberLinesOf(const std::string& host_bundle);

// Date in the upper, time of day in the lower 16 bits, as DOS packs them.
uint32_t PackedDosTime(time_t host_time);

}  // namespace hpw::e2e
