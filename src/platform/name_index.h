// Case-insensitive lookup of a name in a host folder without reading the
// folder each time. One index per folder maps each DOS spelling to the host
// names that fold to it; it is trusted only while the folder's identity and
// change stamps are what they were when it was read, and the process's own
// creates, erases and renames through the file table keep it current.
//
// Another program that adds a name in a spelling of its own within the
// host's timestamp step after the index was stamped goes unseen until the
// folder changes again; every spelling a DOS program creates (upper case)
// is looked up on the host directly by the callers before they ask here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"

namespace hpw {

// The smallest host name in host_folder that folds to dos_name (upper
// case), as a scan of the folder would choose it. Answers 0 with
// *host_name set, kDosFileNotFound when no name folds to it, or the DOS
// error of reading the folder.
int FindFoldedName(const std::string& host_folder, std::string_view dos_name,
                   std::string* host_name);

// The same, for a caller that has just looked at the folder (Stat):
// folder_now is what it saw, and the folder is not looked at again.
int FindFoldedName(const std::string& host_folder, const HostFileInfo& folder_now,
                   std::string_view dos_name, std::string* host_name);

// Every host name in host_folder that folds to dos_name, smallest first.
int FindFoldedNames(const std::string& host_folder, std::string_view dos_name,
                    std::vector<std::string>* host_names);

// Called by the file table around an operation of this process that adds
// or removes the entry host_path: folder_before is the folder's state just
// before it, folder_after just after. An index that was current before is
// brought up to date; any other index of the folder is dropped.
void NoteEntryAdded(const std::string& host_path, const HostFileInfo& folder_before,
                    const HostFileInfo& folder_after);
void NoteEntryRemoved(const std::string& host_path, const HostFileInfo& folder_before,
                      const HostFileInfo& folder_after);

// Drops the index of a folder that is removed or made anew: a new folder
// may get the inode number of a removed one, and on hosts with coarse
// timestamps even its stamps.
void ForgetFolder(const HostFileInfo& folder);

// True when some folder is indexed: only then are folders stamped around
// changes.
bool AnyFolderIndexed();

// Drops every index (a new drive table, a test's fresh folder tree).
void ForgetFolderIndexes();

}  // namespace hpw
