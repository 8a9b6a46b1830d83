#include "RecoveryTarget.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PartFilesInFlight.h"
#include "RecoveryFailure.h"
#include "RecoveryPartName.h"
#include "SaveOwner.h"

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

// 0, or the error closing the descriptor reported. Network and FUSE file systems send what was
// written when a descriptor is closed, and a write they refuse (a full disk, a quota) shows only
// there.
int CloseReporting(int fd) { return ::close(fd) == 0 ? 0 : errno; }

}  // namespace

bool CRecoveryTarget::Create(const std::string& path) {
  // A relative path would land in the service's working folder, wherever it was started.
  if (m_Fd >= 0 || path.empty() || path.front() != '/' || path.back() == '/') {
    m_Error = EINVAL;
    m_Naming = false;
    m_FailureOtherwise = kRecoveryOpenFailed;
    return false;
  }
  m_Path = path;
  m_FailureOtherwise = kRecoveryOpenFailed;
  // The user's save is made with the user's rights: the kernel checks the folder, and the file
  // is the user's.
  const foundation::WritingAs writer(CurrentSaveOwner());
  if (!writer.ok()) {
    m_Error = EPERM;
    return false;
  }
  // Refused at once, as an exclusive create of the name itself would be.
  m_Naming = true;
  if ((m_Error = Taken(path)) != 0) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  m_Naming = false;
  m_Fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode);
  if (m_Fd >= 0) {
    m_Unnamed = true;
    return true;
  }
  m_Error = errno;
  if (!Unsupported(m_Error)) return false;
  m_Naming = true;
  return CreateNamedPart();
}

bool CRecoveryTarget::CreateNamedPart() {
  m_PartPath = RecoveryPartPath(m_Path);
  // Noted before it exists, so that the service's end never misses it.
  if (!PartFileCreating(m_PartPath)) {
    m_Error = ECANCELED;
    m_PartPath.clear();
    return false;
  }
  m_Fd = ::open(m_PartPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMode);
  if (m_Fd < 0) m_Error = errno;
  PartFileCreated(m_PartPath, m_Fd >= 0);
  if (m_Fd < 0) {
    m_PartPath.clear();
    return false;
  }
  return true;
}

bool CRecoveryTarget::WriteAt(const uint8_t* data, size_t len, uint64_t offset) {
  m_FailureOtherwise = kRecoveryWriteFailed;
  m_Naming = false;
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
  m_Naming = false;
  if (m_Fd < 0) {
    m_Error = EBADF;
    return false;
  }
  // The file gets its name only after a close said its bytes arrived. An unnamed file needs its
  // descriptor to be linked, so a copy of it is closed first.
  if (m_Unnamed) {
    const int copy = ::fcntl(m_Fd, F_DUPFD_CLOEXEC, 0);
    m_Error = copy < 0 ? errno : CloseReporting(copy);
  } else {
    m_Error = CloseReporting(m_Fd);
    m_Fd = -1;
  }
  const foundation::WritingAs writer(CurrentSaveOwner());
  if (m_Error == 0 && !writer.ok()) m_Error = EPERM;
  if (m_Error != 0 || !GiveName()) {
    if (m_Error == 0) {
      m_Error = errno;
      m_Naming = true;
    }
    Discard();
    return false;
  }
  if (m_Fd >= 0) {
    m_Error = CloseReporting(m_Fd);
    m_Fd = -1;
    // Named already: the name it was just given goes again.
    if (m_Error != 0) {
      ::unlink(m_Path.c_str());
      return false;
    }
  }
  ForgetPart();
  return true;
}

bool CRecoveryTarget::GiveName() {
  if (m_Unnamed) {
    // Linking never replaces: a name taken meanwhile fails with EEXIST.
    const std::string self = "/proc/self/fd/" + std::to_string(m_Fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_Path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc: by the descriptor itself, which needs the service's privileges.
    return errno == ENOENT && ::linkat(m_Fd, "", AT_FDCWD, m_Path.c_str(), AT_EMPTY_PATH) == 0;
  }
  if (::renameat2(AT_FDCWD, m_PartPath.c_str(), AT_FDCWD, m_Path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!Unsupported(errno)) return false;
  if (::link(m_PartPath.c_str(), m_Path.c_str()) == 0) {
    ::unlink(m_PartPath.c_str());
    return true;
  }
  // A file system with neither (some FUSE ones): the name was free a moment ago.
  return errno != EEXIST && Taken(m_Path) == 0 && ::rename(m_PartPath.c_str(), m_Path.c_str()) == 0;
}

void CRecoveryTarget::Discard() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
  if (!m_PartPath.empty()) {
    const foundation::WritingAs writer(CurrentSaveOwner());
    ::unlink(m_PartPath.c_str());
  }
  ForgetPart();
}

void CRecoveryTarget::ForgetPart() {
  if (!m_PartPath.empty()) PartFileGone(m_PartPath);
  m_PartPath.clear();
}

const char* CRecoveryTarget::FailureText() const {
  return TargetFailureText(m_Error, m_Naming, m_FailureOtherwise != nullptr ? m_FailureOtherwise : kRecoveryOpenFailed);
}
