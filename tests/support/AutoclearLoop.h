#pragma once
// An image file attached to a free loop device that goes by itself: the kernel detaches it once
// its last holder closes it (autoclear), and this object holds it, so a test ended by a kill
// leaves nothing attached. Needs root and /dev/loop-control; `Device()` is empty when it could
// not attach.
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

class AutoclearLoop {
 public:
  // With `partitions`, the kernel reads the image's partition table at once. An image that cannot
  // be written is attached read only.
  AutoclearLoop(const std::string& image, bool partitions) {
    int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    const bool readOnly = backing < 0 && (errno == EROFS || errno == EACCES || errno == EPERM);
    if (readOnly) backing = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    // Another process may take the free device between the question and the attach.
    for (int attempt = 0; backing >= 0 && control >= 0 && held_ < 0 && attempt < 64; ++attempt) {
      const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
      if (number < 0) break;
      const std::string device = "/dev/loop" + std::to_string(number);
      const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;
      loop_config config{};
      config.fd = static_cast<__u32>(backing);
      config.info.lo_flags =
          LO_FLAGS_AUTOCLEAR | (partitions ? LO_FLAGS_PARTSCAN : 0) | (readOnly ? LO_FLAGS_READ_ONLY : 0);
      if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
        held_ = fd;
        device_ = device;
      } else {
        const bool taken = errno == EBUSY;
        ::close(fd);
        if (!taken) break;
      }
    }
    if (control >= 0) ::close(control);
    if (backing >= 0) ::close(backing);
  }
  ~AutoclearLoop() { Detach(); }
  AutoclearLoop(const AutoclearLoop&) = delete;
  AutoclearLoop& operator=(const AutoclearLoop&) = delete;

  // "/dev/loopN", or empty.
  const std::string& Device() const { return device_; }

  // Detached now, or as soon as whoever else holds it lets go.
  void Detach() {
    if (held_ < 0) return;
    ::ioctl(held_, LOOP_CLR_FD, 0);
    ::close(held_);
    held_ = -1;
  }

 private:
  int held_ = -1;
  std::string device_;
};
