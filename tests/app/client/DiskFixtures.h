#pragma once

#include <QString>
#include <string>

#include "DeviceSource.h"
#include "NSDiskReadProbe.h"

// A description as the platform would deliver it; empty texts leave their key out.
diskarbitration::DiskAppearance MakeDisk(const std::string& bsdName, const std::string& kind = {},
                                         const std::string& mediaName = {}, const std::string& volumePath = {},
                                         int64_t size = 1000000, const std::string& wholeName = {});

// Readability answers chosen by the test; remembers the names it was asked to open.
class FakeReadProbe : public NSDiskReadProbe {
 public:
  FakeReadProbe(bool opens, bool sip) : m_Opens(opens ? RawDeviceOpen::Opened : RawDeviceOpen::Failed), m_SIP(sip) {}
  explicit FakeReadProbe(RawDeviceOpen opens) : m_Opens(opens), m_SIP(false) {}
  RawDeviceOpen OpenRawDevice(const QString& bsdName) const override {
    m_LastOpened = bsdName;
    return m_Opens;
  }
  bool isSIP_Enabled() const override { return m_SIP; }
  QString lastOpened() const { return m_LastOpened; }

 private:
  RawDeviceOpen m_Opens;
  bool m_SIP;
  mutable QString m_LastOpened;
};
