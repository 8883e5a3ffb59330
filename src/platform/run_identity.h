// Who a run acts as. A run that root starts over an outbound folder that
// belongs to another user acts as that user: what it makes there stays the
// user's, and what the user could not touch, the run cannot touch either.
// A folder that belongs to root but that others may change is no place for
// root to work in at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_ops.h"

namespace hpw {

// A user of the host, as a process may act as.
struct HostUser {
  uint32_t User = 0;
  uint32_t Group = 0;            // the primary group
  std::vector<uint32_t> Groups;  // the supplementary groups, the primary among them
  std::string Name;              // empty when the host knows no name for the number
};

enum class IdentityChoice {
  kKeep,             // go on as the user that started the run
  kTakeOwner,        // root over another user's folder: become that user
  kRefuseOpenFolder  // root over its own folder that others may change
};

// What a run whose effective user is running_user does about the outbound
// folder described by outbound (as Stat answers it).
IdentityChoice ChooseRunIdentity(uint32_t running_user, const HostFileInfo& outbound);

// The effective user of this process, with its groups.
HostUser CurrentUser();

// The user with the given number: the primary and supplementary groups the
// host's user database gives it; a number it does not know gets
// fallback_group as its only group.
HostUser HostUserOf(uint32_t user, uint32_t fallback_group);

// Gives up this process's identity for the user's, for good: the
// supplementary groups, then the group, then the user, each checked, and
// then that root's cannot be taken back. 0, or the errno of the step that
// failed, *failed_step naming it.
int BecomeUser(const HostUser& user, const char** failed_step);

// Whether the user may write an entry of the given owner, group and
// permission bits, judged by the bits alone as the host judges them for a
// process of that user (root writes everything).
bool MayWrite(const HostUser& user, const HostFileInfo& entry);

// The user's name, or its number when the host knows no name.
std::string UserLabel(const HostUser& user);

}  // namespace hpw
