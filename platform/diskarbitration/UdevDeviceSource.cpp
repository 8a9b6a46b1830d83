/*
 * Feeds block device and mount changes to the handlers given to Start. Netlink events, the first
 * enumeration and mount table changes each become a job on m_Worker, which does the slow reading
 * and parsing. Results go back through PostToMain to the thread of m_Context, where handlers are
 * called and probes started. m_Mounts belongs to the worker, while m_Probes and m_Unanswered
 * belong to the main side, so neither needs a lock. Start must come first, since the jobs and
 * posted steps use the objects it makes.
 */
#include "UdevDeviceSource.h"

#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

namespace diskarbitration {
namespace {

// The kernel name at the end of a sysfs path: "/sys/class/block/sda1" gives "sda1". A path without
// a slash is returned whole.
std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(slash + 1) : std::string(path);
}

}  // namespace

UdevDeviceSource::UdevDeviceSource(DescriptionEnvironment environment)
    : m_Environment(std::move(environment)), m_MountWatch(m_Environment.mountInfoPath) {}

UdevDeviceSource::~UdevDeviceSource() {
  // Jobs hold a bare `this`, so the worker stops before anything they use is released. The
  // notifier goes next, while the monitor still owns the socket it watches. Steps posted but not
  // yet run are dropped by Qt when m_Context is destroyed.
  m_Worker.Stop();
  m_MonitorNotifier.reset();
  m_Probes.reset();
}

bool UdevDeviceSource::Start(DeviceSourceHandlers handlers) {
  // m_Context doubles as the mark of a started source, so a second call returns false and leaves
  // the first handlers in place.
  if (m_Context) return false;
  m_Handlers = std::move(handlers);
  m_Context = std::make_unique<QObject>();
  // Made before any job is queued, because the posted steps use m_Probes without checking it.
  m_Probes = std::make_unique<DeviceProbes>(m_Environment.probeLimits);
  m_Udev.reset(udev_new());
  if (!m_Udev) {
    std::fprintf(stderr, "【日志】[DiskArbitration] udev_new failed\n");
    return false;
  }
  // Listen before enumerating so that nothing attached in between is missed.
  bool listening = OpenMonitor();
  OpenMountWatch();
  std::string mountInfo = ReadMountInfo();
  // Queued ahead of the devices so that their descriptions already know the mount points. This
  // first table is only a baseline: it causes no mounted calls.
  m_Worker.Async([this, mountInfo] { m_Mounts = MountPointsByDevice(ParseMountInfo(mountInfo)); });
  for (const auto& name : EnumerateBlockDevices()) QueueAppear(name, Appearing::Added);
  // False here means no hotplug events; the devices present now are still reported.
  return listening;
}

bool UdevDeviceSource::OpenMonitor() {
  // Without a running udev daemon nothing is relayed on the "udev" group; take the kernel's events.
  const char* group = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  m_Monitor.reset(udev_monitor_new_from_netlink(m_Udev.get(), group));
  // The null devtype lets whole disks and partitions through alike. The filter is set before
  // receiving starts, so events of other subsystems are not delivered.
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
    const char* path = udev_list_entry_get_name(entry);
    if (path && WithinConfinement(m_Environment.confinedTo, BaseName(path))) names.push_back(BaseName(path));
  }
  return names;
}

std::string UdevDeviceSource::ReadMountInfo() { return m_MountWatch.Read(); }

void UdevDeviceSource::OnMonitorReadable() {
  // One activation may stand for several events, so the socket is read until it gives no device.
  while (UdevDevicePtr device{udev_monitor_receive_device(m_Monitor.get())}) {
    const char* action = udev_device_get_action(device.get());
    const char* name = udev_device_get_sysname(device.get());
    if (!action || !name || !WithinConfinement(m_Environment.confinedTo, name)) continue;
    if (std::strcmp(action, "add") == 0) {
      QueueAppear(name, Appearing::Added);
    } else if (std::strcmp(action, "remove") == 0) {
      QueueDisappear(name);
    } else if (std::strcmp(action, "change") == 0) {
      QueueAppear(name, Appearing::Changed);
    }
  }
}

void UdevDeviceSource::OnMountsChanged() { QueueMountTable(ReadMountInfo()); }

void UdevDeviceSource::Reprobe() {
  if (!m_Probes) return;
  for (const auto& name : m_Unanswered) {
    // QueueAppear only queues, so m_Unanswered does not change under this loop. A name stays in
    // the set until Announce removes it.
    if (!m_Probes->Running(name)) QueueAppear(name, Appearing::Reprobed);
  }
}

// A removal comes as changed with no appearance and calls only disappeared. A new device that
// could not be read comes as unchanged with no appearance and calls nothing.
void UdevDeviceSource::Announce(const std::string& name, bool changed, std::optional<DiskAppearance> appearance) {
  m_Unanswered.erase(name);
  // A change is the old device going away and the new one coming.
  if (changed && m_Handlers.disappeared) m_Handlers.disappeared(name);
  if (appearance && m_Handlers.appeared) m_Handlers.appeared(*appearance);
}

void UdevDeviceSource::StartProbe(const std::string& name, Appearing appearing, UnreadDevice device,
                                  MountPoints mounts) {
  // Holds its own copies of the facts and mounts, since the probe answers after this method has
  // returned and m_Mounts is off limits on this thread.
  auto describe = [device = std::move(device), mounts = std::move(mounts)](const ProbeTags& tags, bool answered) {
    DiskAppearance appearance = BuildDescription(device.facts, tags, mounts);
    appearance.deviceAnswered = answered;
    return appearance;
  };
  // Shared by both callbacks and true once the device has been listed without tags. For an added
  // device that is slow, the first call announces it bare; the later answer then counts as a
  // change, so the bare entry is withdrawn before the full one appears. A reprobed device starts
  // as listed, which keeps the slow callback silent.
  auto listed = std::make_shared<bool>(appearing == Appearing::Reprobed);
  DeviceProbes::Callbacks callbacks;
  callbacks.slow = [this, name, appearing, listed, describe] {
    if (*listed) return;
    Announce(name, appearing == Appearing::Changed, describe(ProbeTags(), false));
    *listed = true;
  };
  callbacks.answered = [this, name, appearing, listed, describe](const ProbeTags& tags) {
    Announce(name, *listed || appearing == Appearing::Changed, describe(tags, true));
  };
  // Nothing is announced; the name is only kept for the next Reprobe.
  callbacks.gaveUp = [this, name] { m_Unanswered.insert(name); };
  m_Probes->Start(name, m_Environment.devRoot + "/" + name, std::move(callbacks));
}

void UdevDeviceSource::QueueAppear(const std::string& name, Appearing appearing) {
  m_Worker.Async([this, name, appearing] {
    auto device = ReadUnreadDevice(m_Environment, name);
    if (device && device->needsProbe) {
      // The mounts are copied here, still on the worker, because StartProbe runs on the other
      // thread.
      PostToMain([this, name, appearing, device = std::move(*device), mounts = m_Mounts]() mutable {
        StartProbe(name, appearing, std::move(device), std::move(mounts));
      });
      return;
    }
    std::optional<DiskAppearance> appearance;
    if (device) appearance = BuildDescription(device->facts, device->tags, m_Mounts);
    PostToMain([this, name, appearing, appearance = std::move(appearance)] {
      // A probe begun for an earlier state of this device must not report over the newer
      // description.
      m_Probes->Cancel(name);
      Announce(name, appearing != Appearing::Added, appearance);
    });
  });
}

void UdevDeviceSource::QueueDisappear(const std::string& name) {
  // The job does no work of its own. The detour through the worker keeps a removal behind
  // appearances queued earlier for the same name.
  m_Worker.Async([this, name] {
    PostToMain([this, name] {
      m_Probes->Cancel(name);
      Announce(name, true, std::nullopt);
    });
  });
}

void UdevDeviceSource::QueueMountTable(std::string text) {
  m_Worker.Async([this, text = std::move(text)] {
    MountPoints now = MountPointsByDevice(ParseMountInfo(text));
    // The difference is taken against the table of the previous job, so the new one is stored only
    // afterwards. Unmounts are posted first, so a mount point that changes device is released
    // before it is taken again.
    MountChanges changes = DiffMountPoints(m_Mounts, now);
    m_Mounts = std::move(now);
    for (const auto& [device, point] : changes.unmounted) {
      PostToMain([this, point = point] {
        if (m_Handlers.unmounted) m_Handlers.unmounted(point);
      });
    }
    for (const auto& [device, point] : changes.mounted) {
      auto name = BlockDeviceNameOf(m_Environment.sysRoot, device);
      // Mounts with no block device name behind them are left out.
      if (!name || !WithinConfinement(m_Environment.confinedTo, *name)) continue;
      PostToMain([this, name = *name, point = point] {
        if (m_Handlers.mounted) m_Handlers.mounted(name, point);
      });
    }
  });
}

void UdevDeviceSource::PostToMain(std::function<void()> step) {
  // Queued even when already on the target thread; Qt delivers the steps in the order they were
  // posted.
  QMetaObject::invokeMethod(m_Context.get(), std::move(step), Qt::QueuedConnection);
}

}  // namespace diskarbitration
