#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

// How a test open of a raw device ended.
enum class RawDeviceOpen {
  Opened,
  Failed,       // missing, busy, gone or any other failure
  NeedsRights,  // refused for want of rights: the user may not read the device
};

// What the disk model asks to judge a device's readability; tests inject their own answers.
class NSDiskReadProbe {
 public:
  virtual ~NSDiskReadProbe() = default;
  // Opens the raw device of this BSD name for reading and closes it again.
  virtual RawDeviceOpen OpenRawDevice(const QString& bsdName) const = 0;
  // The same judgement for a device that did not answer, whose open could wait on it: from the
  // rights on its node alone where the probe can tell them.
  virtual RawDeviceOpen MayOpenRawDevice(const QString& bsdName) const { return OpenRawDevice(bsdName); }
  // True when reads need the kernel extension because the system protects raw devices.
  virtual bool isSIP_Enabled() const = 0;
};

// Opens "/dev/<name>" read-only without blocking, so a dead device cannot freeze the window; an
// open the device itself keeps waiting is awaited a second, then judged by the node's rights.
// There is no System Integrity Protection here: it answers "not enabled".
class NSRawDeviceReadProbe : public NSDiskReadProbe {
 public:
  // An empty folder means the device resolver ("/dev", or $MIRENDALE_DEVICE_DIR).
  explicit NSRawDeviceReadProbe(QString deviceFolder = {});
  RawDeviceOpen OpenRawDevice(const QString& bsdName) const override;
  RawDeviceOpen MayOpenRawDevice(const QString& bsdName) const override;
  bool isSIP_Enabled() const override;

  static std::shared_ptr<const NSDiskReadProbe> Default();

 private:
  std::optional<std::string> DevicePath(const QString& bsdName) const;

  QString m_DeviceFolder;
};
