#include "SaveFolderHold.h"

std::optional<SaveFolderHold> HoldSaveFolder(const std::string& savePath) {
  const size_t slash = savePath.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::optional<HeldFolderIdentity> folder = HoldFolderAt(slash == 0 ? "/" : savePath.substr(0, slash));
  if (!folder) return std::nullopt;
  return SaveFolderHold{folder->identity, std::make_shared<const foundation::HeldFolder>(std::move(folder->held))};
}
