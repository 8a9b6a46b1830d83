#include "PreviewCache.h"

#include "NSTools.h"
#include "OffDeviceFolders.h"
#include "RecoveryTargetPaths.h"
#include "StandardPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::shared_ptr<PreviewCacheCopy> PreviewCacheCopy::Make(const std::string& root, std::string_view foundName) {
  const std::optional<std::string> name = recovery_paths::SafeFileName(foundName);
  if (!name || root.empty() || !foundation::CreateFolderForDesktopUser(root)) return nullptr;
  std::string pattern = root + "/XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return nullptr;
  return std::shared_ptr<PreviewCacheCopy>(new PreviewCacheCopy(pattern, pattern + "/." + *name));
}

PreviewCacheCopy::~PreviewCacheCopy() {
  std::error_code ignored;
  std::filesystem::remove_all(m_Folder, ignored);
}

std::optional<std::string> PreviewCacheRoot(const NSDiskModelPtr& scanned) {
  return FirstFolderOffScannedDevice(NSTools::shareInstance().PreviewCacheRoots(), scanned);
}
