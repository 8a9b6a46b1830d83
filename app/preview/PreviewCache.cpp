/*
 * Makes and removes the private folder each preview copy lives in, and picks a cache root off the
 * scanned device.
 */
#include "PreviewCache.h"

#include "HomeFiles.h"
#include "NSTools.h"
#include "OffDeviceFolders.h"
#include "RecoveryTargetPaths.h"
#include "StandardPaths.h"

#include <cstdlib>

std::shared_ptr<PreviewCacheCopy> PreviewCacheCopy::Make(const std::string& root, std::string_view foundName) {
  const std::optional<std::string> name = recovery_paths::SafeFileName(foundName);
  if (!name || root.empty()) return nullptr;
  // The copy's folder is made in the root the walk checked, whatever the root's path leads to by then.
  const foundation::HeldFolder held = foundation::OpenOwnFolder(root);
  if (!held.ok()) return nullptr;
  std::string pattern = held.path() + "/XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return nullptr;
  // mkdtemp has replaced the six X's in place, and only that tail is carried over to the root:
  // with root /c and held path /h, /h/a1B2c3 becomes /c/a1B2c3.
  const std::string folder = root + pattern.substr(held.path().size());
  return std::shared_ptr<PreviewCacheCopy>(new PreviewCacheCopy(folder, folder + "/." + *name));
}

PreviewCacheCopy::~PreviewCacheCopy() { foundation::RemoveOwnTree(m_Folder); }

std::optional<std::string> PreviewCacheRoot(const NSDiskModelPtr& scanned) {
  return FirstFolderOffScannedDevice(NSTools::shareInstance().PreviewCacheRoots(), scanned);
}
