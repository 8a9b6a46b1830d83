#pragma once

#include "MountInfo.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace diskarbitration {

// One line of /proc/self/mountinfo, and the parser of its text.
using MountEntry = foundation::MountInfoLine;
using foundation::ParseMountInfo;

// Where a device is mounted and as what.
struct MountedVolume {
  std::string mountPoint;
  std::string fsType;
  bool operator==(const MountedVolume&) const = default;
};

// Device number "major:minor" to the mount DiskArbitration would report: the first mount of the
// file system's root, else the first mount of the device at all.
using MountPoints = std::map<std::string, MountedVolume>;
MountPoints MountPointsByDevice(const std::vector<MountEntry>& entries);

std::string DeviceNumberKey(unsigned major, unsigned minor);

// What changed between two snapshots: (device number, mount point) pairs.
struct MountChanges {
  std::vector<std::pair<std::string, std::string>> unmounted;
  std::vector<std::pair<std::string, std::string>> mounted;
};
MountChanges DiffMountPoints(const MountPoints& before, const MountPoints& after);

}  // namespace diskarbitration
