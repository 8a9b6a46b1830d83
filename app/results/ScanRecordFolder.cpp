#include "ScanRecordFolder.h"

#include "NSTools.h"
#include "OffDeviceFolders.h"
#include "StandardPaths.h"

std::optional<std::string> ScanRecordFolder(const NSDiskModelPtr& scanned) {
  const std::optional<std::string> folder =
      FirstFolderOffScannedDevice(NSTools::shareInstance().SaveRecordCachePaths(), scanned);
  if (!folder || !foundation::CreateFolderForDesktopUser(*folder)) return std::nullopt;
  return folder;
}
