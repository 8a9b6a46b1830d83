#pragma once

#include <memory>
#include <set>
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
// socket on the GUI thread; mounts by watching the mountinfo file. A device is described first from
// what needs no read of it (sysfs, the udev database) on a worker thread; where that does not tell
// what it holds, a probe in a child process of its own reads it. A device whose probe does not
// answer soon is listed without a known file system, so a dead device holds no other one.
// Devices outside the confinement a test named (`DescriptionEnvironment::confinedTo`) are never
// looked at.
class UdevDeviceSource : public DeviceSource {
 public:
  explicit UdevDeviceSource(DescriptionEnvironment environment = {});
  ~UdevDeviceSource() override;

  // Call on a thread with a running Qt event loop; the handlers are called there.
  bool Start(DeviceSourceHandlers handlers) override;
  void Reprobe() override;

 private:
  bool OpenMonitor();
  void OpenMountWatch();
  std::vector<std::string> EnumerateBlockDevices();
  void OnMonitorReadable();
  void OnMountsChanged();
  std::string ReadMountInfo();

  // How an appearance is reported: a new device, a changed one (the old one goes first), or one
  // already listed without an answer whose probe runs again (reported only when it answers).
  enum class Appearing { Added, Changed, Reprobed };

  // GUI-side steps.
  void Announce(const std::string& name, bool changed, std::optional<DiskAppearance> appearance);
  void StartProbe(const std::string& name, Appearing appearing, UnreadDevice device, MountPoints mounts);

  // Worker-side steps.
  void QueueAppear(const std::string& name, Appearing appearing);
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
  std::unique_ptr<DeviceProbes> m_Probes;
  std::set<std::string> m_Unanswered;  // devices whose probe gave up (GUI thread)
  MountPoints m_Mounts;  // touched only by the worker
  SerialQueue m_Worker;  // declared last: stopped first
};

}  // namespace diskarbitration
