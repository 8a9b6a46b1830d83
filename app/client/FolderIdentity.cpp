/*
 * Records a folder's device and inode through an open descriptor, then compares a later look at
 * its path with that record. Begin takes the record under the user's rights and keeps the
 * descriptor; Change looks again under the same rights and sorts any difference into a
 * FolderChange. Until Begin has succeeded, Change reports none.
 */
#include "FolderIdentity.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<HeldFolderIdentity> HoldFolderAt(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // O_PATH needs no read permission on the folder itself, so one the user may only write into and
  // search can still be held.
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  foundation::HeldFolder held(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return HeldFolderIdentity{FolderIdentity{info.st_dev, info.st_ino}, std::move(held)};
}

void FolderWatch::Begin() {
  if (m_Began) return;
  const foundation::WritingAs as(m_User);
  if (!as.ok()) return;
  std::optional<HeldFolderIdentity> folder = HoldFolderAt(m_Path);
  if (!folder) return;
  m_Held = std::move(folder->held);
  m_Began = folder->identity;
}

FolderChange FolderWatch::Change() const {
  if (!m_Began) return FolderChange::none;
  const foundation::WritingAs as(m_User);
  if (!as.ok()) return FolderChange::none;
  struct stat info {};
  const bool looked = ::stat(m_Path.c_str(), &info) == 0;
  const int failure = looked ? 0 : errno;
  if (looked && S_ISDIR(info.st_mode) && FolderIdentity{info.st_dev, info.st_ino} == *m_Began) {
    // The kernel asked with the user's rights: a folder made 0000, or 0555, takes no file of theirs.
    if (::faccessat(AT_FDCWD, m_Path.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
      return FolderChange::refused;
    return FolderChange::none;
  }
  if (failure == EACCES || failure == EPERM) return FolderChange::unreachable;
  if (!looked && failure != ENOENT && failure != ENOTDIR && failure != ELOOP) return FolderChange::none;
  // The folder held since the run began tells whether it is gone or lies elsewhere.
  struct stat held {};
  // The held descriptor still answers after the folder is deleted, with a link count of 0.
  // Otherwise the path decides: ENOENT or ENOTDIR means moved.
  if (::fstat(m_Held.fd(), &held) == 0 && held.st_nlink == 0) return FolderChange::removed;
  return looked || failure == ELOOP ? FolderChange::exchanged : FolderChange::moved;
}
