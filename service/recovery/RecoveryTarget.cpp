#include "RecoveryTarget.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RecoveryFailure.h"
#include "RecoveryPartName.h"

namespace {

constexpr mode_t kMode = 0666;

// 0 when nothing is at the path (a dangling link counts as something), else the errno to report.
int Taken(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return EEXIST;
  return errno == ENOENT ? 0 : errno;
}

// An error that says the file system offers no such operation, rather than that it failed.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EISDIR; }

}  // namespace

bool CRecoveryTarget::Create(const std::string& path) {
  if (m_Fd >= 0 || path.empty() || path.back() == '/') {
    m_Error = EINVAL;
    m_FailureOtherwise = kRecoveryOpenFailed;
    return false;
  }
  m_Path = path;
  m_FailureOtherwise = kRecoveryOpenFailed;
  // Refused at once, as an exclusive create of the name itself would be.
  if ((m_Error = Taken(path)) != 0) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  m_Fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode);
  if (m_Fd >= 0) {
    m_Unnamed = true;
    return true;
  }
  m_Error = errno;
  if (!Unsupported(m_Error)) return false;
  return CreateNamedPart();
}

bool CRecoveryTarget::CreateNamedPart() {
  m_PartPath = RecoveryPartPath(m_Path);
  m_Fd = ::open(m_PartPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMode);
  if (m_Fd < 0) {
    m_Error = errno;
    m_PartPath.clear();
    return false;
  }
  return true;
}

bool CRecoveryTarget::WriteAt(const uint8_t* data, size_t len, uint64_t offset) {
  m_FailureOtherwise = kRecoveryWriteFailed;
  if (m_Fd < 0) {
    m_Error = EBADF;
    return false;
  }
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pwrite(m_Fd, data + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_Error = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CRecoveryTarget::Commit() {
  m_FailureOtherwise = kRecoveryWriteFailed;
  if (m_Fd < 0) {
    m_Error = EBADF;
    return false;
  }
  bool named = false;
  if (m_Unnamed) {
    // Linking never replaces: a name taken meanwhile fails with EEXIST.
    const std::string self = "/proc/self/fd/" + std::to_string(m_Fd);
    named = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_Path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    // Without /proc: by the descriptor itself, which needs the service's privileges.
    if (!named && errno == ENOENT) named = ::linkat(m_Fd, "", AT_FDCWD, m_Path.c_str(), AT_EMPTY_PATH) == 0;
  } else {
    named = ::renameat2(AT_FDCWD, m_PartPath.c_str(), AT_FDCWD, m_Path.c_str(), RENAME_NOREPLACE) == 0;
    if (!named && Unsupported(errno)) {
      named = ::link(m_PartPath.c_str(), m_Path.c_str()) == 0;
      if (named) {
        ::unlink(m_PartPath.c_str());
      } else if (errno != EEXIST && Taken(m_Path) == 0) {
        // A file system with neither (some FUSE ones): the name was free a moment ago.
        named = ::rename(m_PartPath.c_str(), m_Path.c_str()) == 0;
      }
    }
  }
  if (!named) {
    m_Error = errno;
    Discard();
    return false;
  }
  ::close(m_Fd);
  m_Fd = -1;
  m_PartPath.clear();
  return true;
}

void CRecoveryTarget::Discard() {
  if (m_Fd < 0) return;
  ::close(m_Fd);
  m_Fd = -1;
  if (!m_PartPath.empty()) ::unlink(m_PartPath.c_str());
  m_PartPath.clear();
}

const char* CRecoveryTarget::FailureText() const {
  return TargetFailureText(m_Error, m_FailureOtherwise != nullptr ? m_FailureOtherwise : kRecoveryOpenFailed);
}
