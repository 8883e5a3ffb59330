/*
 * Picks out host paths that lie below a MAILOUT folder of a guarded drive root, and keeps two
 * counters: one numbers file operations, the other tells when held folders are to be forgotten.
 * SplitGuardedPath finds nothing guarded until GuardOutboundsOf has set the roots.
 */
#include "platform/outbound_guard.h"

#include "platform/dos_names.h"

namespace hpw {

namespace {

// The drive folders whose outbound folders are guarded, as "/srv/bbs/"
// (with the separator, "/" for the host root).
std::vector<std::string> g_guarded_roots;

constexpr std::string_view kOutboundName = "MAILOUT";

uint64_t g_held_generation = 0;

struct Operations {
  uint64_t Current = 0;
  int Open = 0;  // how many have begun and not ended
};
Operations g_operations;

}  // namespace

void BeginOperation() {
  // Only the outermost begin takes a new number, so nested operations, such as KeptMakeDir around
  // ChangingEntry, share one.
  if (g_operations.Open++ == 0) ++g_operations.Current;
}

void EndOperation() { --g_operations.Open; }

uint64_t CurrentOperation() { return g_operations.Current; }

OneOperation::OneOperation() { BeginOperation(); }

OneOperation::~OneOperation() { EndOperation(); }

void ForgetHeldFolders() { ++g_held_generation; }

uint64_t HeldFoldersGeneration() { return g_held_generation; }

void GuardOutboundsOf(const std::vector<std::string>& drive_roots) {
  ForgetHeldFolders();
  g_guarded_roots.clear();
  for (const std::string& root : drive_roots) {
    if (root.empty()) continue;
    g_guarded_roots.push_back(root.back() == '/' ? root : root + "/");
  }
}

GuardedPath SplitGuardedPath(std::string_view host_path) {
  GuardedPath split;
  for (const std::string& root : g_guarded_roots) {
    if (host_path.substr(0, root.size()) != root) continue;
    const std::string_view below = host_path.substr(root.size());
    const size_t slash = below.find('/');
    if (slash == std::string_view::npos || DosUpper(below.substr(0, slash)) != kOutboundName) {
      continue;
    }
    std::string_view rest = below.substr(slash + 1);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // The outbound folder itself, even with trailing slashes, does not count as guarded.
    if (rest.empty()) continue;
    split.Guarded = true;
    // With root /srv/bbs/ and path /srv/bbs/MailOut/a/b, slash is 7: Outbound becomes
    // /srv/bbs/MailOut, keeping the host's spelling, and Rest a/b.
    split.Outbound = std::string(host_path.substr(0, root.size() + slash));
    split.Rest = std::string(rest);
    return split;
  }
  return split;
}

}  // namespace hpw
