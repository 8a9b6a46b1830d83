/*
 * Tests candidate folders in order against the scanned device and the devices being read, and
 * returns the first one that no check rules out.
 */
#include "OffDeviceFolders.h"

#include "NSDiskManager.h"

#include "FolderDevice.h"
#include "ReadDevices.h"

bool IsOffScannedDevice(const std::string& folder, const NSDiskModelPtr& scanned, const PathDiskLookup& lookup) {
  if (folder.empty()) return false;
  // With only /mnt/a present, /mnt/a/b/c is judged as /mnt/a, and every check below uses that
  // path.
  const std::string existing = foundation::NearestExistingFolder(folder);
  // The devices this process reads, and a folder whose device cannot be told while any is read.
  if (foundation::MayLandOnReadDevice(existing)) return false;
  const QString path = QString::fromStdString(existing);
  // Below the scanned volume's mount point, whatever is mounted there.
  if (IsOnScannedDevice(path, nullptr, scanned)) return false;
  // Memory and network folders are settled here, without a volume lookup.
  switch (foundation::DeviceOfFolder(existing).place) {
    case foundation::FolderPlace::Memory:
    case foundation::FolderPlace::Network:
      return true;
    case foundation::FolderPlace::Unknown:
      return !scanned;
    case foundation::FolderPlace::Device:
      break;
  }
  // An empty `lookup` would throw if called, hence the fallback. The earlier check had no volume;
  // this one repeats it with the volume found.
  const NSDiskModelPtr volume = lookup ? lookup(path) : NSDiskManager::shareInstance().PathGetDiskModel(path);
  return !IsOnScannedDevice(path, volume, scanned);
}

std::optional<std::string> ChooseOffDeviceFolder(
    const std::vector<std::string>& folders, const std::function<bool(const std::string& folder)>& offScannedDevice) {
  for (const std::string& folder : folders) {
    // Empty entries are skipped before the callback sees them.
    if (!folder.empty() && offScannedDevice(folder)) return folder;
  }
  return std::nullopt;
}

std::optional<std::string> FirstFolderOffScannedDevice(const std::vector<std::string>& folders,
                                                       const NSDiskModelPtr& scanned) {
  // Capturing by reference is enough, as the callback is used only during this call.
  return ChooseOffDeviceFolder(folders,
                               [&scanned](const std::string& folder) { return IsOffScannedDevice(folder, scanned); });
}
