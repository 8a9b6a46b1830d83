#include "PreviewCache.h"

#include "NSDiskManager.h"
#include "NSTools.h"
#include "RecoveryTargetCheck.h"
#include "RecoveryTargetPaths.h"
#include "StandardPaths.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>

#include <cstdlib>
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
  if (statfs(ExistingAncestor(path).c_str(), &info) != 0) return false;
  return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

}  // namespace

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

std::optional<std::string> ChoosePreviewCacheRoot(
    const std::vector<std::string>& roots, const std::function<bool(const std::string& root)>& offScannedDevice) {
  for (const std::string& root : roots) {
    if (!root.empty() && offScannedDevice(root)) return root;
  }
  return std::nullopt;
}

std::optional<std::string> PreviewCacheRoot(const NSDiskModelPtr& scanned) {
  return ChoosePreviewCacheRoot(NSTools::shareInstance().PreviewCacheRoots(), [&scanned](const std::string& root) {
    if (InMemory(root)) return true;
    const QString path = QString::fromStdString(ExistingAncestor(root));
    const NSDiskModelPtr volume = NSDiskManager::shareInstance().PathGetDiskModel(path);
    return !IsOnScannedDevice(path, volume, scanned);
  });
}
