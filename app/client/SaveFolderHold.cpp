/*
 * Splits the save path at its last "/" and opens the folder before it, so "/a.txt" gives "/"
 * rather than an empty path.
 */
#include "SaveFolderHold.h"

#include <errno.h>

std::optional<SaveFolderHold> HoldSaveFolder(const std::string& savePath, int* error) {
  const size_t slash = savePath.rfind('/');
  if (slash == std::string::npos) {
    if (error) *error = EINVAL;
    return std::nullopt;
  }
  // Cleared so that a failure setting no errno is told as ENOTDIR.
  errno = 0;
  std::optional<HeldFolderIdentity> folder = HoldFolderAt(slash == 0 ? "/" : savePath.substr(0, slash));
  if (!folder) {
    if (error) *error = errno != 0 ? errno : ENOTDIR;
    return std::nullopt;
  }
  return SaveFolderHold{folder->identity, std::make_shared<const foundation::HeldFolder>(std::move(folder->held))};
}
