/*
 * Builds the argument arrays that mount, bind and unmount RAM volumes, runs such arrays with
 * administrator rights, and makes or checks private folders. The command builders have no effect
 * of their own: nothing is mounted until an array is handed to RunPrivileged, which puts pkexec in
 * front unless the effective user is root. No state is kept between calls.
 */
#include "RamDisk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "StandardPaths.h"
#include "Task.h"

namespace ramdisk {

namespace {

// pkexec asks the user for a password; a dialog left open must not hang the caller forever.
constexpr std::chrono::minutes kPrivilegedTimeout{5};

}  // namespace

std::vector<std::string> PrivilegedArgv(const std::vector<std::string>& argv, bool runningAsRoot) {
  if (runningAsRoot) return argv;
  std::vector<std::string> wrapped{"pkexec"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

bool RunPrivileged(const std::vector<std::string>& argv) {
  foundation::TaskOptions options;
  options.timeout = kPrivilegedTimeout;
  // A command that could not be started and one that exited with another status both come back as
  // false.
  const auto result = foundation::RunTask(PrivilegedArgv(argv, ::geteuid() == 0), options);
  return result.started && result.exitStatus == 0;
}

VolumeOwner DesktopOwner() { return {foundation::DesktopUserId(), foundation::DesktopUserGroupId()}; }

std::vector<std::string> TmpfsMountCommand(uint64_t bytes, const std::string& folder, VolumeOwner owner) {
  // The options form a single argument: 1048576 bytes for user and group 1000 give
  // "size=1048576,mode=0700,uid=1000,gid=1000,nosuid,nodev,noexec".
  return {"mount",
          "-t",
          "tmpfs",
          "-o",
          "size=" + std::to_string(bytes) + ",mode=0700,uid=" + std::to_string(owner.uid) +
              ",gid=" + std::to_string(owner.gid) + ",nosuid,nodev,noexec",
          "tmpfs",
          folder};
}

std::vector<std::string> BindMountCommand(const std::string& from, const std::string& to) {
  return {"mount", "--bind", from, to};
}

std::vector<std::string> UnmountCommand(const std::string& folder) { return {"umount", folder}; }

bool MakePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  // EEXIST says only that something has this name, perhaps a file or a link, so IsFolderOf
  // decides.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsFolderOf(path, {::geteuid(), 0});
}

bool IsFolderOf(const std::string& path, VolumeOwner owner) {
  struct stat info {};
  // lstat does not follow a link, so a link to a folder fails S_ISDIR.
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && (info.st_uid == ::geteuid() || info.st_uid == owner.uid);
}

}  // namespace ramdisk
