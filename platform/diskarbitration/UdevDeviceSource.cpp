#include "UdevDeviceSource.h"

#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

namespace diskarbitration {
namespace {

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(slash + 1) : std::string(path);
}

}  // namespace

UdevDeviceSource::UdevDeviceSource(DescriptionEnvironment environment)
    : m_Environment(std::move(environment)), m_MountWatch(m_Environment.mountInfoPath) {}

UdevDeviceSource::~UdevDeviceSource() {
  m_Worker.Stop();
  m_MonitorNotifier.reset();
}

bool UdevDeviceSource::Start(DeviceSourceHandlers handlers) {
  if (m_Context) return false;
  m_Handlers = std::move(handlers);
  m_Context = std::make_unique<QObject>();
  m_Udev.reset(udev_new());
  if (!m_Udev) {
    std::fprintf(stderr, "【日志】[DiskArbitration] udev_new failed\n");
    return false;
  }
  // Listen before enumerating so that nothing attached in between is missed.
  bool listening = OpenMonitor();
  OpenMountWatch();
  std::string mountInfo = ReadMountInfo();
  m_Worker.Async([this, mountInfo] { m_Mounts = MountPointsByDevice(ParseMountInfo(mountInfo)); });
  for (const auto& name : EnumerateBlockDevices()) QueueAppear(name, false);
  return listening;
}

bool UdevDeviceSource::OpenMonitor() {
  // Without a running udev daemon nothing is relayed on the "udev" group; take the kernel's events.
  const char* group = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  m_Monitor.reset(udev_monitor_new_from_netlink(m_Udev.get(), group));
  if (!m_Monitor || udev_monitor_filter_add_match_subsystem_devtype(m_Monitor.get(), "block", nullptr) < 0 ||
      udev_monitor_enable_receiving(m_Monitor.get()) < 0) {
    std::fprintf(stderr, "【日志】[DiskArbitration] udev monitor unavailable\n");
    m_Monitor.reset();
    return false;
  }
  m_MonitorNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_Monitor.get()), QSocketNotifier::Read);
  QObject::connect(m_MonitorNotifier.get(), &QSocketNotifier::activated, m_Context.get(),
                   [this] { OnMonitorReadable(); });
  return true;
}

void UdevDeviceSource::OpenMountWatch() {
  m_MountWatch.Start([this] { OnMountsChanged(); });
}

std::vector<std::string> UdevDeviceSource::EnumerateBlockDevices() {
  std::vector<std::string> names;
  UdevEnumeratePtr enumerate(udev_enumerate_new(m_Udev.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "block") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0)
    return names;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    if (const char* path = udev_list_entry_get_name(entry)) names.push_back(BaseName(path));
  }
  return names;
}

std::string UdevDeviceSource::ReadMountInfo() { return m_MountWatch.Read(); }

void UdevDeviceSource::OnMonitorReadable() {
  while (UdevDevicePtr device{udev_monitor_receive_device(m_Monitor.get())}) {
    const char* action = udev_device_get_action(device.get());
    const char* name = udev_device_get_sysname(device.get());
    if (!action || !name) continue;
    if (std::strcmp(action, "add") == 0) {
      QueueAppear(name, false);
    } else if (std::strcmp(action, "remove") == 0) {
      QueueDisappear(name);
    } else if (std::strcmp(action, "change") == 0) {
      QueueAppear(name, true);
    }
  }
}

void UdevDeviceSource::OnMountsChanged() { QueueMountTable(ReadMountInfo()); }

void UdevDeviceSource::QueueAppear(const std::string& name, bool changed) {
  m_Worker.Async([this, name, changed] {
    auto appearance = DescribeBlockDevice(m_Environment, name, m_Mounts);
    PostToMain([this, name, changed, appearance = std::move(appearance)] {
      // A change is the old device going away and the new one coming.
      if (changed && m_Handlers.disappeared) m_Handlers.disappeared(name);
      if (appearance && m_Handlers.appeared) m_Handlers.appeared(*appearance);
    });
  });
}

void UdevDeviceSource::QueueDisappear(const std::string& name) {
  m_Worker.Async([this, name] {
    PostToMain([this, name] {
      if (m_Handlers.disappeared) m_Handlers.disappeared(name);
    });
  });
}

void UdevDeviceSource::QueueMountTable(std::string text) {
  m_Worker.Async([this, text = std::move(text)] {
    MountPoints now = MountPointsByDevice(ParseMountInfo(text));
    MountChanges changes = DiffMountPoints(m_Mounts, now);
    m_Mounts = std::move(now);
    for (const auto& [device, point] : changes.unmounted) {
      PostToMain([this, point = point] {
        if (m_Handlers.unmounted) m_Handlers.unmounted(point);
      });
    }
    for (const auto& [device, point] : changes.mounted) {
      auto name = BlockDeviceNameOf(m_Environment.sysRoot, device);
      if (!name) continue;
      PostToMain([this, name = *name, point = point] {
        if (m_Handlers.mounted) m_Handlers.mounted(name, point);
      });
    }
  });
}

void UdevDeviceSource::PostToMain(std::function<void()> step) {
  QMetaObject::invokeMethod(m_Context.get(), std::move(step), Qt::QueuedConnection);
}

}  // namespace diskarbitration
