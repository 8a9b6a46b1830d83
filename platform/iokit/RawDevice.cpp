#include "RawDevice.h"

#include "ReadDevices.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> ResolveDevicePath(std::string_view bsdName) {
  if (bsdName.empty() || bsdName == "." || bsdName == "..") return std::nullopt;
  if (bsdName.find('/') != std::string_view::npos || bsdName.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const char* dir = std::getenv("MIRENDALE_DEVICE_DIR");
  std::string path = (dir != nullptr && dir[0] != '\0') ? dir : "/dev";
  if (path.back() != '/') path += '/';
  path += bsdName;
  return path;
}

int OpenDeviceReadOnly(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  foundation::NoteDeviceReadByDescriptor(fd);
  // Reads of regular files and block devices do not depend on O_NONBLOCK;
  // clear it all the same so no later read can answer EAGAIN.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void NoteDeviceReadByName(std::string_view nameOrPath) {
  if (nameOrPath.find('/') != std::string_view::npos) {
    foundation::NoteDeviceRead(std::string(nameOrPath));
  } else if (const auto path = ResolveDevicePath(nameOrPath)) {
    foundation::NoteDeviceRead(*path);
  }
}

std::optional<DeviceGeometry> QueryDeviceGeometry(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  if (S_ISREG(st.st_mode)) return DeviceGeometry{static_cast<int64_t>(st.st_size), 512};
  if (!S_ISBLK(st.st_mode)) return std::nullopt;
  uint64_t bytes = 0;
  int sector = 0;
  if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || ::ioctl(fd, BLKSSZGET, &sector) != 0 || sector <= 0) {
    return std::nullopt;
  }
  if (bytes > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return DeviceGeometry{static_cast<int64_t>(bytes), static_cast<uint32_t>(sector)};
}

int64_t ReadFullAt(int fd, uint8_t* dst, size_t len, int64_t offset) {
  if (fd < 0 || dst == nullptr || offset < 0) return -1;
  if (len > static_cast<uint64_t>(INT64_MAX - offset)) return -1;
  size_t done = 0;
  while (done < len) {
    const ssize_t got = ::pread(fd, dst + done, len - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}
