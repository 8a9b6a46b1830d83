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
// folder, else /dev/shm/Mirendale-<uid>.
std::string RuntimeFolder();
// The same for a value of XDG_RUNTIME_DIR ("" when unset) and a user.
std::string RuntimeFolderFor(const std::string& runtimeDirectory, uid_t user);

// XDG_RUNTIME_DIR when the environment named a runtime folder of its own: absolute, and not the
// folder NameRuntimeFolder put there; "" otherwise.
std::string GivenRuntimeDirectory();

// When the environment names no runtime folder, makes the runtime folder and names it in
// XDG_RUNTIME_DIR, so that Qt and the programs the process starts use it rather than making one
// of their own under /tmp. Call before any thread starts. False when it cannot be had private.
bool NameRuntimeFolder(std::string& error);

// Makes the folder (and its missing parents) or takes the one there, only when it is private: a
// folder, not a link, the caller's own, closed to group and others.
bool MakePrivateFolder(const std::string& path, std::string& error);

}  // namespace foundation
