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

bool FolderWatch::Changed() const {
  if (!m_Began) return false;
  const foundation::WritingAs as(m_User);
  if (!as.ok()) return false;
  struct stat info {};
  // Only a path that names nothing, or something else, is a changed target: a look that failed
  // for the disk (EIO, a network file system's time-out) is the writes' to report.
  if (::stat(m_Path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
  return !S_ISDIR(info.st_mode) || FolderIdentity{info.st_dev, info.st_ino} != *m_Began;
}
