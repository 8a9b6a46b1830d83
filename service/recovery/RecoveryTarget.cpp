#include "RecoveryTarget.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PartFilesInFlight.h"
#include "RecoveryFailure.h"
#include "RecoveryPartName.h"
#include "SaveFolder.h"
#include "SaveOwner.h"

namespace {

constexpr mode_t kMode = 0666;

// 0 when nothing has the name in the folder (a dangling link counts as something), else the errno
// to report.
int Taken(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return errno == ENOENT ? 0 : errno;
}

// The opened folder is the one the save was sent for (SaveFolder.h), or the save named none.
bool FolderIsTheSaves(int folder) {
  const std::optional<SaveFolderIdentity>& expected = CurrentSaveFolder();
  if (!expected) return true;
  struct stat info {};
  return ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
         SaveFolderIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)} == *expected;
}

// An error that says the file system offers no such operation, rather than that it failed.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EISDIR; }

// 0, or the error closing the descriptor reported. Network and FUSE file systems send what was
// written when a descriptor is closed, and a write they refuse (a full disk, a quota) shows only
// there.
int CloseReporting(int fd) { return ::close(fd) == 0 ? 0 : errno; }

}  // namespace

bool CRecoveryTarget::CreateFailed(int error) {
  m_Error = error;
  Discard();
  return false;
}

bool CRecoveryTarget::Create(const std::string& path) {
  // A relative path would land in the service's working folder, wherever it was started.
  if (m_Fd >= 0 || m_Folder >= 0 || path.empty() || path.front() != '/' || path.back() == '/') {
    m_Error = EINVAL;
    m_Naming = false;
    m_FailureOtherwise = kRecoveryOpenFailed;
    return false;
  }
  m_Path = path;
  m_FailureOtherwise = kRecoveryOpenFailed;
  // The user's save is made with the user's rights: the kernel checks the folder, and the file
  // is the user's. They are kept until the save ends.
  if (!m_Rights.emplace(CurrentSaveOwner()).ok()) return CreateFailed(EPERM);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  m_Name = path.substr(slash + 1);
  m_Naming = false;
  m_Folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_Folder < 0) return CreateFailed(errno);
  if (!FolderIsTheSaves(m_Folder)) {
    // An error no target step reports, so the failure is the refusal's own.
    m_FailureOtherwise = kRecoveryFolderReplaced;
    return CreateFailed(ESTALE);
  }
  // Refused at once, as an exclusive create of the name itself would be.
  m_Naming = true;
  if (const int taken = Taken(m_Folder, m_Name); taken != 0) return CreateFailed(taken);
  m_Naming = false;
  m_Fd = ::openat(m_Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode);
  if (m_Fd >= 0) {
    m_Unnamed = true;
    return true;
  }
  m_Error = errno;
  if (!Unsupported(m_Error)) return CreateFailed(m_Error);
  m_Naming = true;
  return CreateNamedPart() || CreateFailed(m_Error);
}

bool CRecoveryTarget::CreateNamedPart() {
  const std::string part = RecoveryPartPath(m_Name);
  // Noted before it exists, so that the service's end never misses it.
  m_PartToken = PartFileCreating(m_Folder, part, CurrentSaveOwner());
  if (m_PartToken == 0) {
    m_Error = ECANCELED;
    return false;
  }
  m_Fd = ::openat(m_Folder, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMode);
  if (m_Fd < 0) m_Error = errno;
  PartFileCreated(m_PartToken, m_Fd >= 0);
  if (m_Fd < 0) {
    m_PartToken = 0;
    return false;
  }
  m_PartName = part;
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
      ::unlinkat(m_Folder, m_Name.c_str(), 0);
      ForgetPart();
      Discard();
      return false;
    }
  }
  ForgetPart();
  Discard();
  return true;
}

bool CRecoveryTarget::GiveName() {
  const char* name = m_Name.c_str();
  if (m_Unnamed) {
    // Linking never replaces: a name taken meanwhile fails with EEXIST.
    const std::string self = "/proc/self/fd/" + std::to_string(m_Fd);
    if (::linkat(AT_FDCWD, self.c_str(), m_Folder, name, AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc: by the descriptor itself, which needs the service's privileges.
    return errno == ENOENT && ::linkat(m_Fd, "", m_Folder, name, AT_EMPTY_PATH) == 0;
  }
  const char* part = m_PartName.c_str();
  if (::renameat2(m_Folder, part, m_Folder, name, RENAME_NOREPLACE) == 0) return true;
  if (!Unsupported(errno)) return false;
  if (::linkat(m_Folder, part, m_Folder, name, 0) == 0) {
    ::unlinkat(m_Folder, part, 0);
    return true;
  }
  // A file system with neither (some FUSE ones): the name was free a moment ago.
  return errno != EEXIST && Taken(m_Folder, m_Name) == 0 && ::renameat(m_Folder, part, m_Folder, name) == 0;
}

void CRecoveryTarget::Discard() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
  if (!m_PartName.empty()) ::unlinkat(m_Folder, m_PartName.c_str(), 0);
  ForgetPart();
  if (m_Folder >= 0) ::close(m_Folder);
  m_Folder = -1;
  m_Rights.reset();
}

void CRecoveryTarget::ForgetPart() {
  if (m_PartToken != 0) PartFileGone(m_PartToken);
  m_PartToken = 0;
  m_PartName.clear();
}

const char* CRecoveryTarget::FailureText() const {
  // The name was free when the save was given it: a file of it appeared since.
  if (m_Naming && m_Error == EEXIST) return kRecoveryNameTaken;
  return TargetFailureText(m_Error, m_Naming, m_FailureOtherwise != nullptr ? m_FailureOtherwise : kRecoveryOpenFailed);
}
