#include "FolderIdentity.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FolderIdentity> FolderIdentityAt(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{info.st_dev, info.st_ino};
}

void FolderWatch::Begin() {
  if (m_Began) return;
  const foundation::WritingAs as(m_User);
  if (!as.ok() || m_Path.empty()) return;
  const int held = ::open(m_Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (held < 0) return;
  if (::fstat(held, &info) != 0) {
    ::close(held);
    return;
  }
  m_Held = foundation::HeldFolder(held);
  m_Began = FolderIdentity{info.st_dev, info.st_ino};
}

FolderChange FolderWatch::Change() const {
  if (!m_Began) return FolderChange::none;
  const foundation::WritingAs as(m_User);
  if (!as.ok()) return FolderChange::none;
  struct stat info {};
  const bool looked = ::stat(m_Path.c_str(), &info) == 0;
  const int failure = looked ? 0 : errno;
  if (looked && S_ISDIR(info.st_mode) && FolderIdentity{info.st_dev, info.st_ino} == *m_Began)
    return FolderChange::none;
  if (failure == EACCES || failure == EPERM) return FolderChange::unreachable;
  if (!looked && failure != ENOENT && failure != ENOTDIR && failure != ELOOP) return FolderChange::none;
  // The folder held since the run began tells whether it is gone or lies elsewhere.
  struct stat held {};
  if (::fstat(m_Held.fd(), &held) == 0 && held.st_nlink == 0) return FolderChange::removed;
  return looked || failure == ELOOP ? FolderChange::exchanged : FolderChange::moved;
}
