#include "RecoveryTarget.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool CRecoveryTarget::Create(const std::string& path) {
  if (m_Fd >= 0 || path.empty()) return false;
  m_Fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (m_Fd < 0) return false;
  m_Path = path;
  return true;
}

bool CRecoveryTarget::WriteAt(const uint8_t* data, size_t len, uint64_t offset) {
  if (m_Fd < 0) return false;
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pwrite(m_Fd, data + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CRecoveryTarget::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
}

void CRecoveryTarget::Discard() {
  if (m_Fd < 0) return;
  Close();
  ::unlink(m_Path.c_str());
}
