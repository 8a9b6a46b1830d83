#include "PickedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace foundation {

PickedFile::PickedFile(const std::string& path, const std::optional<FileUser>& user) {
  const WritingAs reader(user);
  if (!reader.ok()) {
    m_Error = EPERM;
    return;
  }
  // O_PATH opens nothing: a FIFO, a device or a socket is told by its type without its open, which
  // would wait for a writer or act on the device.
  const int place = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (place < 0) {
    m_Error = errno;
    return;
  }
  struct stat info {};
  if (::fstat(place, &info) != 0 || !S_ISREG(info.st_mode)) {
    m_NotRegularFile = true;
    ::close(place);
    return;
  }
  // The same file opened for reading, with the same rights checked.
  m_Fd = ::open(("/proc/self/fd/" + std::to_string(place)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (m_Fd < 0) m_Error = errno;
  ::close(place);
}

PickedFile::~PickedFile() {
  if (m_Fd >= 0) ::close(m_Fd);
}

std::string PickedFile::path() const { return m_Fd >= 0 ? "/proc/self/fd/" + std::to_string(m_Fd) : std::string(); }

}  // namespace foundation
