#include "NSDiskReadProbe.h"

#include "RawDevice.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

NSRawDeviceReadProbe::NSRawDeviceReadProbe(QString deviceFolder) : m_DeviceFolder(std::move(deviceFolder)) {}

std::optional<std::string> NSRawDeviceReadProbe::DevicePath(const QString& bsdName) const {
  if (bsdName.isEmpty() || bsdName.contains(QLatin1Char('/')) || bsdName == QLatin1String(".."))
    return std::nullopt;
  // The default probe goes through the service's own device resolver, so both see the same device.
  if (m_DeviceFolder.isEmpty()) return ResolveDevicePath(bsdName.toStdString());
  return (m_DeviceFolder + QLatin1Char('/') + bsdName).toStdString();
}

RawDeviceOpen NSRawDeviceReadProbe::OpenRawDevice(const QString& bsdName) const {
  const auto path = DevicePath(bsdName);
  if (!path) return RawDeviceOpen::Failed;
  int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? RawDeviceOpen::NeedsRights : RawDeviceOpen::Failed;
  ::close(fd);
  return RawDeviceOpen::Opened;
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
