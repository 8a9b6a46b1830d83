#pragma once

// Mount points as the kernel lists them, and unmounting.

#include <functional>
#include <string>
#include <vector>

// The mount points of a /proc/self/mountinfo text, octal escapes decoded; malformed lines are
// skipped.
std::vector<std::string> MountPointsFromMountinfo(const std::string& mountinfo);

struct MountOperations {
  std::function<bool(const std::string& path)> isMountPoint;
  // True when the volume at the path was unmounted.
  std::function<bool(const std::string& path)> unmount;

  // /proc/self/mountinfo and umount2.
  static MountOperations System();
};
