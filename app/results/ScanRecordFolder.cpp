/*
 * Picks the first record cache folder off the scanned device and returns it only if OpenOwnFolder
 * succeeds on it.
 */
#include "ScanRecordFolder.h"

#include "NSTools.h"
#include "OffDeviceFolders.h"
#include "HomeFiles.h"

std::optional<std::string> ScanRecordFolder(const NSDiskModelPtr& scanned) {
  const std::optional<std::string> folder =
      FirstFolderOffScannedDevice(NSTools::shareInstance().SaveRecordCachePaths(), scanned);
  if (!folder || !foundation::OpenOwnFolder(*folder).ok()) return std::nullopt;
  return folder;
}
