#include "FolderIdentity.h"

#include <sys/stat.h>

std::optional<FolderIdentity> FolderIdentityAt(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{info.st_dev, info.st_ino};
}

void FolderWatch::Begin() {
  if (m_Began) return;
  const foundation::WritingAs as(m_User);
  if (as.ok()) m_Began = FolderIdentityAt(m_Path);
}

bool FolderWatch::Changed() const {
  if (!m_Began) return false;
  const foundation::WritingAs as(m_User);
  return as.ok() && FolderIdentityAt(m_Path) != m_Began;
}
