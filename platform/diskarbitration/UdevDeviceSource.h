#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DescriptionBuilder.h"
#include "DeviceSource.h"
#include "MountTableWatch.h"
#include "SerialQueue.h"
#include "UdevHandles.h"

class QObject;
class QSocketNotifier;

namespace diskarbitration {

// Devices of the "block" subsystem through libudev: one enumeration at start, then the monitor's
// socket on the GUI thread; mounts by watching the mountinfo file. Descriptions are built on a
// worker thread (probes can block on a dead device) and handed back to the GUI thread in order.
class UdevDeviceSource : public DeviceSource {
 public:
  explicit UdevDeviceSource(DescriptionEnvironment environment = {});
  ~UdevDeviceSource() override;

  // Call on a thread with a running Qt event loop; the handlers are called there.
  bool Start(DeviceSourceHandlers handlers) override;

 private:
  bool OpenMonitor();
  void OpenMountWatch();
  std::vector<std::string> EnumerateBlockDevices();
  void OnMonitorReadable();
  void OnMountsChanged();
  std::string ReadMountInfo();

  // Worker-side steps.
  void QueueAppear(const std::string& name, bool changed);
  void QueueDisappear(const std::string& name);
  void QueueMountTable(std::string text);
  void PostToMain(std::function<void()> step);

  DescriptionEnvironment m_Environment;
  DeviceSourceHandlers m_Handlers;
  std::unique_ptr<QObject> m_Context;
  UdevPtr m_Udev;
  UdevMonitorPtr m_Monitor;
  std::unique_ptr<QSocketNotifier> m_MonitorNotifier;
  MountTableWatch m_MountWatch;
  MountPoints m_Mounts;  // touched only by the worker
  SerialQueue m_Worker;  // declared last: stopped first
};

}  // namespace diskarbitration
