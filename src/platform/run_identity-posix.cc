/*
 * Decides which user a run acts as and switches the process to that user. ChooseRunIdentity judges
 * the outbound folder's owner and mode; HostUserOf gathers a user's groups from the host's
 * databases, and BecomeUser applies them to the process. MayWrite and UserLabel work from the
 * collected HostUser alone.
 */
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/run_identity.h"

namespace hpw {

namespace {

constexpr uint32_t kRoot = 0;
constexpr uint32_t kGroupOrOthersWrite = 0022;
constexpr uint32_t kSticky = 01000;

// The host's user database answers into a buffer of the caller's; an entry
// with a long list of members needs more than the usual size.
struct PasswdEntry {
  bool Found = false;
  std::string Name;
  uint32_t Group = 0;
};

PasswdEntry LookUpUser(uint32_t user) {
  PasswdEntry entry;
  std::vector<char> buffer(16384);
  passwd record;
  passwd* found = nullptr;
  // ERANGE means the buffer was too small, so it doubles from 16384 up to 1048576 bytes; if that
  // still fails, found stays null and the user counts as unknown.
  while (getpwuid_r(static_cast<uid_t>(user), &record, buffer.data(), buffer.size(), &found) ==
             ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return entry;
  entry.Found = true;
  // pw_name points into buffer, so the name is copied before the buffer goes.
  entry.Name = record.pw_name;
  entry.Group = record.pw_gid;
  return entry;
}

std::vector<uint32_t> GroupsOf(const std::string& name, uint32_t primary) {
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // On failure count holds the number needed: for 100 groups the list grows to 164, and count is
  // reset because the call reads it as the capacity.
  while (getgrouplist(name.c_str(), static_cast<gid_t>(primary), groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count) + 64);
    count = static_cast<int>(groups.size());
  }
  return std::vector<uint32_t>(groups.begin(), groups.begin() + count);
}

bool HasGroup(const HostUser& user, uint32_t group) {
  // Group is tested separately because getgroups may leave the effective group out of its list.
  return user.Group == group ||
         std::find(user.Groups.begin(), user.Groups.end(), group) != user.Groups.end();
}

}  // namespace

IdentityChoice ChooseRunIdentity(uint32_t running_user, const HostFileInfo& outbound) {
  if (running_user != kRoot) return IdentityChoice::kKeep;
  if (outbound.Owner != kRoot) return IdentityChoice::kTakeOwner;
  // Mode 0775 gives 0775 & 0022 = 0020, so that root folder is refused; 01777 passes by its sticky
  // bit.
  const bool others_may_change = (outbound.Mode & kGroupOrOthersWrite) != 0;
  // In a sticky folder nobody but an entry's owner may rename or remove
  // it, so nobody can swap an entry root made for one of their own.
  if (others_may_change && (outbound.Mode & kSticky) == 0) return IdentityChoice::kRefuseOpenFolder;
  return IdentityChoice::kKeep;
}

HostUser CurrentUser() {
  HostUser user;
  user.User = static_cast<uint32_t>(geteuid());
  user.Group = static_cast<uint32_t>(getegid());
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
  // If the second call does not return exactly count groups, Groups stays empty.
  if (count > 0 && getgroups(count, groups.data()) == count) {
    user.Groups.assign(groups.begin(), groups.end());
  }
  user.Name = LookUpUser(user.User).Name;
  return user;
}

HostUser HostUserOf(uint32_t user, uint32_t fallback_group) {
  HostUser result;
  result.User = user;
  const PasswdEntry entry = LookUpUser(user);
  if (!entry.Found) {
    result.Group = fallback_group;
    result.Groups = {fallback_group};
    return result;
  }
  result.Name = entry.Name;
  result.Group = entry.Group;
  result.Groups = GroupsOf(entry.Name, entry.Group);
  return result;
}

int BecomeUser(const HostUser& user, const char** failed_step) {
  const std::vector<gid_t> groups(user.Groups.begin(), user.Groups.end());
  const uid_t uid = static_cast<uid_t>(user.User);
  const gid_t gid = static_cast<gid_t>(user.Group);
  // The groups go first: once the user is given up, nothing else may be.
  *failed_step = "setgroups";
  if (setgroups(groups.size(), groups.data()) != 0) return errno;
  *failed_step = "setgid";
  if (setgid(gid) != 0) return errno;
  *failed_step = "setuid";
  if (setuid(uid) != 0) return errno;
  *failed_step = "checking the new identity";
  if (getuid() != uid || geteuid() != uid || getgid() != gid || getegid() != gid) return EPERM;
  // Taking root back must fail; the test is skipped when the target is root, where it would
  // succeed.
  if (uid != kRoot && (setuid(0) == 0 || seteuid(0) == 0)) return EPERM;
  *failed_step = "";
  return 0;
}

bool MayWrite(const HostUser& user, const HostFileInfo& entry) {
  if (user.User == kRoot) return true;
  // The first matching class decides alone: with mode 0575 the owner is denied although the group
  // may write.
  if (user.User == entry.Owner) return (entry.Mode & 0200) != 0;
  if (HasGroup(user, entry.Group)) return (entry.Mode & 0020) != 0;
  return (entry.Mode & 0002) != 0;
}

std::string UserLabel(const HostUser& user) {
  return user.Name.empty() ? std::to_string(user.User) : user.Name;
}

}  // namespace hpw
