#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace foundation {

// Folder of the running executable (/proc/self/exe), without a trailing slash.
std::string ExecutableDir();
// File name of the running executable.
std::string ExecutableName();
// MIRENDALE_RESOURCE_DIR, else ExecutableDir()/../share/mirendale.
std::string ResourceDir();

// The user sitting at the desktop. When running as root (pkexec or sudo) that is PKEXEC_UID,
// else SUDO_UID, else root itself; otherwise the process user. A root run started by a user keeps
// those variables only when the kernel confirms them (SettleDesktopUser).
uid_t DesktopUserId();
// The real user id of the process that started this one; nullopt when it cannot be told (it ended
// while being looked at, and this process has another parent now).
std::optional<uid_t> StarterRealUid();
// As root: keeps PKEXEC_UID and SUDO_UID only when the user they name is the one the kernel names
// (KernelNamedCaller), and then only the one DesktopUserId takes; otherwise removes both, and the
// run acts for root alone. Call before any thread starts.
void SettleDesktopUser();
// Root acting for another user: root, and DesktopUserId() not root.
bool ActsForAnotherUser();
// Login name of DesktopUserId() from the password database ("" when it has no entry).
std::string DesktopUserName();
// Primary group of DesktopUserId() from the password database; without an entry the process's
// own group, or root's when root acts for a user it cannot look up.
gid_t DesktopUserGroupId();
// $HOME when absolute, for a process acting for itself (root of root's own included); as root
// acting for another user, that user's home from the password database, never $HOME.
std::string DesktopUserHome();

// MIRENDALE_LOG_DIR, else /var/log/Mirendale when root, else $XDG_STATE_HOME/Mirendale/Logs.
std::string LogFolder();
// $XDG_CACHE_HOME/Mirendale (default <home>/.cache/Mirendale).
std::string CacheFolder();
// The cache folder of the run's own files (preview copies, scan records): CacheFolder(); as root
// acting for another user /var/cache/Mirendale, root's alone, never a folder of that user's.
std::string OwnCacheFolder();
// $XDG_CONFIG_HOME/Mirendale (default <home>/.config/Mirendale).
std::string ConfigFolder();
// The xdg-user-dirs DESKTOP folder from <home>/.config/user-dirs.dirs, else <home>/Desktop.
std::string DesktopFolder();

// The folder part of a path ("." for a bare name, "/" for an entry of the root).
std::string ParentFolder(const std::string& path);

// mkdir (0755); with intermediate, every missing parent too. An existing folder counts as success.
bool CreateFolder(const std::string& path, bool intermediate);
// Like CreateFolder(path, true), and every folder it makes is handed to the desktop user; in that
// user's home as root, only by the walk of HomeFiles.h.
bool CreateFolderForDesktopUser(const std::string& path);
// Like CreateFolder(path, true); as root the folder must be root's and is made readable by root alone.
bool CreateLogFolder(const std::string& path);

// When root and the desktop user is someone else: give the path (not what a symbolic link
// there points to) to the desktop user and that user's group. No-op otherwise.
void HandToDesktopUser(const std::string& path);
// The same for an open file, without any race on its name.
void HandDescriptorToDesktopUser(int fd);

}  // namespace foundation
