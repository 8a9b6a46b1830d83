#include "NSDiskReadProbe.h"

#include "RawDevice.h"
#include "RunWithin.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {
// As long as a device's probe may take before it is listed without one.
constexpr auto kOpenWait = std::chrono::seconds(1);
}  // namespace

NSRawDeviceReadProbe::NSRawDeviceReadProbe(QString deviceFolder) : m_DeviceFolder(std::move(deviceFolder)) {}

std::optional<std::string> NSRawDeviceReadProbe::DevicePath(const QString& bsdName) const {
  if (bsdName.isEmpty() || bsdName.contains(QLatin1Char('/')) || bsdName == QLatin1String("..")) return std::nullopt;
  // The default probe goes through the service's own device resolver, so both see the same device.
  if (m_DeviceFolder.isEmpty()) return ResolveDevicePath(bsdName.toStdString());
  return (m_DeviceFolder + QLatin1Char('/') + bsdName).toStdString();
}

RawDeviceOpen NSRawDeviceReadProbe::OpenRawDevice(const QString& bsdName) const {
  const auto path = DevicePath(bsdName);
  if (!path) return RawDeviceOpen::Failed;
  // An open may wait on the device as long as a read (a partition table, a FUSE file system's
  // answer): it runs on a thread of its own, awaited only so long, and a device that keeps it
  // waiting is judged by the node's rights, like one that did not answer its probe.
  auto result = std::make_shared<RawDeviceOpen>(RawDeviceOpen::Failed);
  const bool answered = RunWithin(
      [result, path = *path] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
          *result = errno == EACCES || errno == EPERM ? RawDeviceOpen::NeedsRights : RawDeviceOpen::Failed;
          return;
        }
        ::close(fd);
        *result = RawDeviceOpen::Opened;
      },
      std::chrono::steady_clock::now() + kOpenWait);
  if (answered) return *result;
  return MayOpenRawDevice(bsdName);
}

RawDeviceOpen NSRawDeviceReadProbe::MayOpenRawDevice(const QString& bsdName) const {
  const auto path = DevicePath(bsdName);
  if (!path) return RawDeviceOpen::Failed;
  // Rights are checked on the node; the device's driver is not called.
  if (::access(path->c_str(), R_OK) == 0) return RawDeviceOpen::Opened;
  return errno == EACCES || errno == EPERM ? RawDeviceOpen::NeedsRights : RawDeviceOpen::Failed;
}

bool NSRawDeviceReadProbe::isSIP_Enabled() const { return false; }

std::shared_ptr<const NSDiskReadProbe> NSRawDeviceReadProbe::Default() {
  static const auto probe = std::make_shared<const NSRawDeviceReadProbe>();
  return probe;
}
