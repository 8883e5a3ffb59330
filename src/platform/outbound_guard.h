// Below the outbound folder of a drive (its \MAILOUT) other programs may
// write, and some of them under other users: a link put there could lead a
// run anywhere. So no symbolic link is followed below it by any of our
// programs: the file table reaches every entry there from a descriptor of
// the outbound folder, one folder at a time, and refuses a link at any
// step, the entry itself included. Links on the way to the outbound folder
// (the drive's folder, \MAILOUT itself) are followed as anywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hpw {

// From now on the outbound folders of these drive folders (host paths, as
// the drive table holds them) are guarded; an empty list guards none.
void GuardOutboundsOf(const std::vector<std::string>& drive_roots);

struct GuardedPath {
  bool Guarded = false;
  std::string Outbound;  // the host path of the outbound folder that holds it
  std::string Rest;      // the path below it, "X/M0000001.TXT"; never empty
};

// Splits a host path that lies below a guarded outbound folder ("MAILOUT"
// in any case, directly in a drive's folder; separators at the end left
// out). The folder itself is not split: it is reached as any folder is.
GuardedPath SplitGuardedPath(std::string_view host_path);

// The file table holds descriptors of the outbound folders and of the
// folders below them that it reached (without a link) between its calls,
// trusting only what the process itself does to them meanwhile. Another
// program may change them, so after one has run the file table lets them
// go at its next call; so it does when the guarded folders change.
void ForgetHeldFolders();

// Changes whenever the held folders are to be let go.
uint64_t HeldFoldersGeneration();

// The file-table calls made while one of these lives are one operation,
// as a DOS program sees it: a path resolved and its entry opened, erased
// or renamed, with the name index's looks at the folder around it. The
// path of each held folder is seen to lead to it once in an operation,
// not once per call, and what the operation has looked at (a held folder's
// state, an entry below the outbound folder) answers its later looks until
// the process itself changes something. Another program that swaps a
// folder between two operations is met by the second one, as before; one
// that swaps it inside an operation is met as if it had swapped it just
// after, at the next operation. So an operation lasts the few calls of one
// step and never spans a wait or another program's run. Operations nest:
// the outermost one counts. A call made outside any is an operation of its
// own.
struct OneOperation {
  OneOperation();
  ~OneOperation();
  OneOperation(const OneOperation&) = delete;
  OneOperation& operator=(const OneOperation&) = delete;
};

// The number of the operation under way (0 before the first), which
// changes whenever an outermost one begins.
uint64_t CurrentOperation();

// For the file table's own calls: the same as a OneOperation living from
// Begin to the matching End.
void BeginOperation();
void EndOperation();

}  // namespace hpw
