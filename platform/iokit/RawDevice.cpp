#include "RawDevice.h"

#include "DeviceReadWatch.h"
#include "ReadDevices.h"
#include "UserFileRights.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kReadOnly = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

bool IsDeviceName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// $MIRENDALE_DEVICE_DIR, or null for /dev.
const char* DeviceFolderOverride() {
  const char* dir = std::getenv("MIRENDALE_DEVICE_DIR");
  return dir != nullptr && dir[0] != '\0' ? dir : nullptr;
}

bool IsReadable(const struct stat& st, bool regularFiles) {
  return S_ISBLK(st.st_mode) || (regularFiles && S_ISREG(st.st_mode));
}

// Keeps `fd` when it is of a kind `regularFiles` allows, with O_NONBLOCK cleared; else closes it.
int KeepDevice(int fd, bool regularFiles) {
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !IsReadable(st, regularFiles)) {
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

}  // namespace

std::optional<std::string> ResolveDevicePath(std::string_view bsdName) {
  if (!IsDeviceName(bsdName)) return std::nullopt;
  const char* dir = DeviceFolderOverride();
  std::string path = dir != nullptr ? dir : "/dev";
  if (path.back() != '/') path += '/';
  path += bsdName;
  return path;
}

namespace {

// The device `name` of the folder open as `folder`, by the one rule for names and paths alike:
// the name itself is not followed as a link, and its kind is checked before it is opened, since
// opening some character devices does something (a watchdog starts counting), and again on what
// was opened. Only a block device is opened, or a regular file when `regularFiles`.
int OpenInFolder(int folder, const std::string& name, bool regularFiles) {
  struct stat st {};
  int fd = -1;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsReadable(st, regularFiles)) {
    // An open may wait on the device as long as a read (it reads a partition table; a FUSE file
    // system answers it): watched like one, so a disk that does not even open is named too.
    DeviceReadUnderWay opening(DeviceKeyOf(st));
    fd = ::openat(folder, name.c_str(), kReadOnly | O_NOFOLLOW);
  }
  return KeepDevice(fd, regularFiles);
}

int OpenFolder(const char* path) { return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

int OpenDeviceByName(std::string_view bsdName) {
  if (!IsDeviceName(bsdName)) return -1;
  // With the process's own rights, also on a thread that writes for a user meanwhile.
  const foundation::WithOwnRights own;
  const char* images = DeviceFolderOverride();
  const int folder = OpenFolder(images != nullptr ? images : "/dev");
  if (folder < 0) return -1;
  // A single name relative to the folder: nothing but the name itself could lead elsewhere.
  const int fd = OpenInFolder(folder, std::string(bsdName), images != nullptr);
  ::close(folder);
  return fd;
}

int OpenDeviceByPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return -1;
  const std::string_view name = path.substr(slash + 1);
  if (!IsDeviceName(name)) return -1;
  const foundation::WithOwnRights own;
  const int folder = OpenFolder(slash == 0 ? "/" : std::string(path.substr(0, slash)).c_str());
  if (folder < 0) return -1;
  // Image files are read only where the device folder was pointed at them.
  bool regularFiles = false;
  if (const char* images = DeviceFolderOverride()) {
    const int imageFolder = OpenFolder(images);
    regularFiles = imageFolder >= 0 && SameFile(folder, imageFolder);
    if (imageFolder >= 0) ::close(imageFolder);
  }
  const int fd = OpenInFolder(folder, std::string(name), regularFiles);
  ::close(folder);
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
  // A read of many mebibytes from a slow disk returns only once whole: in pieces, the device is
  // seen answering every few seconds and is not taken for one that stopped.
  constexpr size_t kPiece = size_t{1} << 20;
  DeviceReadUnderWay underWay(fd);
  size_t done = 0;
  while (done < len) {
    const ssize_t got =
        ::pread(fd, dst + done, std::min(len - done, kPiece), static_cast<off_t>(offset) + static_cast<off_t>(done));
    underWay.Answered();
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}
