/*
 * Reduces a mount table to one mount per device number and compares two such snapshots, keyed by
 * the same "major:minor" text.
 */
#include "MountTable.h"

namespace diskarbitration {

std::string DeviceNumberKey(unsigned major, unsigned minor) {
  return std::to_string(major) + ":" + std::to_string(minor);
}

MountPoints MountPointsByDevice(const std::vector<MountEntry>& entries) {
  MountPoints points;
  // Major 0 is an anonymous device (proc, tmpfs, ...): no disk behind it.
  for (const auto& entry : entries) {
    if (entry.major != 0 && entry.root == "/") points.emplace(DeviceNumberKey(entry.major, entry.minor), MountedVolume{entry.mountPoint, entry.fsType});
  }
  // emplace keeps an existing key, so this pass fills in only devices without a root mount. If 8:1
  // has "/sub" on /a and later "/" on /b, /b stays.
  for (const auto& entry : entries) {
    if (entry.major != 0) points.emplace(DeviceNumberKey(entry.major, entry.minor), MountedVolume{entry.mountPoint, entry.fsType});
  }
  return points;
}

MountChanges DiffMountPoints(const MountPoints& before, const MountPoints& after) {
  MountChanges changes;
  for (const auto& [device, volume] : before) {
    auto now = after.find(device);
    // A device moved from /a to /b is listed as unmounted from /a and mounted on /b; a new fsType
    // alone is no change.
    if (now == after.end() || now->second.mountPoint != volume.mountPoint)
      changes.unmounted.emplace_back(device, volume.mountPoint);
  }
  for (const auto& [device, volume] : after) {
    auto was = before.find(device);
    if (was == before.end() || was->second.mountPoint != volume.mountPoint)
      changes.mounted.emplace_back(device, volume.mountPoint);
  }
  return changes;
}

}  // namespace diskarbitration
