#include "NSDiskReadProbe.h"

#include <fcntl.h>
#include <unistd.h>

NSRawDeviceReadProbe::NSRawDeviceReadProbe(QString deviceFolder) : m_DeviceFolder(std::move(deviceFolder)) {}

bool NSRawDeviceReadProbe::OpenRawDevice(const QString& bsdName) const {
  if (bsdName.isEmpty() || bsdName.contains(QLatin1Char('/')) || bsdName == QLatin1String("..")) return false;
  QByteArray path = (m_DeviceFolder + QLatin1Char('/') + bsdName).toLocal8Bit();
  int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool NSRawDeviceReadProbe::isSIP_Enabled() const { return false; }

std::shared_ptr<const NSDiskReadProbe> NSRawDeviceReadProbe::Default() {
  static const auto probe = std::make_shared<const NSRawDeviceReadProbe>();
  return probe;
}
