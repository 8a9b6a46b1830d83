#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace diskarbitration {

// One line of /proc/self/mountinfo.
struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;        // folder of the file system that is mounted
  std::string mountPoint;  // where it is mounted
  std::string fsType;
  std::string source;
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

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
