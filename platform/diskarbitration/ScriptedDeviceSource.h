#pragma once

#include <string>
#include <vector>

#include "DeviceSource.h"

namespace diskarbitration {

// A device source driven by the test: devices listed before Start form the first burst, the
// other calls deliver events at once on the calling thread.
class ScriptedDeviceSource : public DeviceSource {
 public:
  explicit ScriptedDeviceSource(std::vector<DiskAppearance> present = {});

  bool Start(DeviceSourceHandlers handlers) override;
  bool started() const { return m_Started; }

  void Appear(const DiskAppearance& appearance);
  void Disappear(const std::string& bsdName);
  // A change: the device disappears and appears again with a new description.
  void Change(const DiskAppearance& appearance);
  void Mount(const std::string& bsdName, const std::string& mountPoint);
  void Unmount(const std::string& mountPoint);

 private:
  std::vector<DiskAppearance> m_Present;
  DeviceSourceHandlers m_Handlers;
  bool m_Started = false;
};

}  // namespace diskarbitration
