/*
 * Answers whether a path is a mount point and unmounts volumes, through function objects that a
 * caller can replace.
 */
#include "MountOperations.h"

#include <sys/mount.h>

#include <algorithm>

#include "AtomicFile.h"
#include "MountTable.h"

namespace {

constexpr size_t kMaxMountinfoBytes = 64u << 20;

}  // namespace

std::vector<std::string> MountPointsFromMountinfo(const std::string& mountinfo) {
  std::vector<std::string> points;
  for (auto& entry : diskarbitration::ParseMountInfo(mountinfo)) points.push_back(std::move(entry.mountPoint));
  return points;
}

MountOperations MountOperations::System() {
  MountOperations operations;
  // The list is read afresh on each call, and an unreadable list counts as not mounted. Paths
  // compare as exact text, so a trailing slash prevents a match.
  operations.isMountPoint = [](const std::string& path) {
    const auto text = foundation::ReadWholeFile("/proc/self/mountinfo", kMaxMountinfoBytes);
    if (!text) return false;
    const auto points = MountPointsFromMountinfo(*text);
    return std::find(points.begin(), points.end(), path) != points.end();
  };
  // UMOUNT_NOFOLLOW keeps a symbolic link at the path from being followed.
  operations.unmount = [](const std::string& path) { return umount2(path.c_str(), UMOUNT_NOFOLLOW) == 0; };
  return operations;
}
