#include "OffDeviceFolders.h"

#include "NSDiskManager.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <filesystem>
#include <system_error>

namespace {

// The path itself or, when it does not exist yet, the nearest folder above it that does.
std::string ExistingAncestor(std::filesystem::path path) {
  std::error_code error;
  while (!path.empty() && !std::filesystem::exists(path, error)) {
    if (path == path.parent_path()) break;
    path = path.parent_path();
  }
  return path.empty() ? std::string("/") : path.string();
}

// tmpfs and ramfs hold no block device, so no scanned disk lies under them.
bool InMemory(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return false;
  return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

}  // namespace

bool IsOffScannedDevice(const std::string& folder, const NSDiskModelPtr& scanned, const PathDiskLookup& lookup) {
  if (folder.empty()) return false;
  const std::string existing = ExistingAncestor(folder);
  if (InMemory(existing)) return true;
  const QString path = QString::fromStdString(existing);
  const NSDiskModelPtr volume = lookup ? lookup(path) : NSDiskManager::shareInstance().PathGetDiskModel(path);
  return !IsOnScannedDevice(path, volume, scanned);
}

std::optional<std::string> ChooseOffDeviceFolder(
    const std::vector<std::string>& folders, const std::function<bool(const std::string& folder)>& offScannedDevice) {
  for (const std::string& folder : folders) {
    if (!folder.empty() && offScannedDevice(folder)) return folder;
  }
  return std::nullopt;
}

std::optional<std::string> FirstFolderOffScannedDevice(const std::vector<std::string>& folders,
                                                       const NSDiskModelPtr& scanned) {
  return ChooseOffDeviceFolder(folders,
                               [&scanned](const std::string& folder) { return IsOffScannedDevice(folder, scanned); });
}
