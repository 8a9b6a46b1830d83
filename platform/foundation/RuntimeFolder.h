#pragma once
// The one runtime folder of the system's own places: the stand-ins of its own folders while a
// device is read ("Config", "Cache", "Logs"), the held start log, and the service's socket and
// lock. It lies in memory and is private to the user: never /tmp, which may lie on the very disk
// being recovered.

#include <sys/types.h>

#include <string>

namespace foundation {

// $XDG_RUNTIME_DIR/Mirendale. When the environment names no runtime folder (XDG_RUNTIME_DIR unset
// or not absolute), or names this folder itself (NameRuntimeFolder), the user's own: /run/Mirendale
// for root; for another user /run/user/<uid>/Mirendale while /run/user/<uid> is that user's private
// folder, else /dev/shm/Mirendale-<uid>. Root takes a named folder only when it is root's own
// (root's, closed to others, on a path only root can change) or missing on such a path.
std::string RuntimeFolder();
// The same for a value of XDG_RUNTIME_DIR ("" when unset) and a user.
std::string RuntimeFolderFor(const std::string& runtimeDirectory, uid_t user);

// XDG_RUNTIME_DIR when the environment named a runtime folder of its own that the process takes:
// absolute, not the folder NameRuntimeFolder put there, and for root root's own; "" otherwise.
std::string GivenRuntimeDirectory();

// Makes the runtime folder and, unless the environment named it, names it in XDG_RUNTIME_DIR, so
// that Qt and the programs the process starts use it rather than making one of their own under
// /tmp. When it cannot be had private (another user made it first), a fresh folder in /dev/shm
// (mkdtemp) is named in its place; `error` then says why. Call before any thread starts. False
// when no private folder could be had.
bool NameRuntimeFolder(std::string& error);

// Makes the folder (and its missing parents) or takes the one there, only when it is private: a
// folder, not a link, the caller's own, closed to group and others. For root every folder on the
// way too is checked, not followed as a link, and made through the folder above it
// (WalkFolderChain), so nobody else can change what the path names after the check.
bool MakePrivateFolder(const std::string& path, std::string& error);
// The same, but only the folder itself is made: the folder it goes in must be there. For a folder
// named inside another one's (a run's scratch): once that is gone, nothing makes it again.
bool MakePrivateFolderInPlace(const std::string& path, std::string& error);

}  // namespace foundation
