#include "NSDiskReadProbe.h"

#include "RawDevice.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

NSRawDeviceReadProbe::NSRawDeviceReadProbe(QString deviceFolder) : m_DeviceFolder(std::move(deviceFolder)) {}

RawDeviceOpen NSRawDeviceReadProbe::OpenRawDevice(const QString& bsdName) const {
  if (bsdName.isEmpty() || bsdName.contains(QLatin1Char('/')) || bsdName == QLatin1String(".."))
    return RawDeviceOpen::Failed;
  // The default probe goes through the service's own device resolver, so both see the same device.
  std::string path;
  if (m_DeviceFolder.isEmpty()) {
    auto resolved = ResolveDevicePath(bsdName.toStdString());
    if (!resolved) return RawDeviceOpen::Failed;
    path = *resolved;
  } else {
    path = (m_DeviceFolder + QLatin1Char('/') + bsdName).toStdString();
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? RawDeviceOpen::NeedsRights : RawDeviceOpen::Failed;
  ::close(fd);
  return RawDeviceOpen::Opened;
}

bool NSRawDeviceReadProbe::isSIP_Enabled() const { return false; }

std::shared_ptr<const NSDiskReadProbe> NSRawDeviceReadProbe::Default() {
  static const auto probe = std::make_shared<const NSRawDeviceReadProbe>();
  return probe;
}
