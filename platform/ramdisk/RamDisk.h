#pragma once

// RAM volumes: a tmpfs of a given size mounted on a private folder, and the privileged runs that
// mount, bind and unmount them. Commands are argument arrays, never shell text.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ramdisk {

// Runs one command with administrator rights; true when it succeeded.
using PrivilegedRunner = std::function<bool(const std::vector<std::string>& argv)>;

// The command itself when running as root, else the command behind pkexec.
std::vector<std::string> PrivilegedArgv(const std::vector<std::string>& argv, bool runningAsRoot);

// Runs PrivilegedArgv of the command and answers whether it exited with status 0.
bool RunPrivileged(const std::vector<std::string>& argv);

// Whom a volume's root folder belongs to.
struct VolumeOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};
// The user the application runs for (foundation's desktop user), also when it runs as root: a
// volume mounted through pkexec would otherwise be root's, and an ordinary user could not use it.
VolumeOwner DesktopOwner();

// A tmpfs of the given size (rounded up to whole pages by the kernel) at the folder, private to
// the owner, with no devices, set-id programs or executables.
std::vector<std::string> TmpfsMountCommand(uint64_t bytes, const std::string& folder, VolumeOwner owner);
// The file system mounted at `from` mounted at `to` as well.
std::vector<std::string> BindMountCommand(const std::string& from, const std::string& to);
std::vector<std::string> UnmountCommand(const std::string& folder);

// Makes the folder with mode 0700 when it is missing (no parent folders) and answers whether a
// folder of this user, not a symbolic link, is there now.
bool MakePrivateFolder(const std::string& path);
// Whether a folder of this user or of the owner, not a symbolic link, is at the path.
bool IsFolderOf(const std::string& path, VolumeOwner owner);

}  // namespace ramdisk
