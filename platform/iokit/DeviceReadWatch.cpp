/*
 * Keeps one process-wide list of the devices being waited on and tells how long each has been
 * silent. A DeviceReadUnderWay adds its device or joins the entry already there, Answered restarts
 * that entry's clock, and the last one to end removes it. DeviceSilence measures from the same
 * clock. One mutex guards the list; it is not held while a device is waited for.
 */
#include "DeviceReadWatch.h"

#include "RawDevice.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Waiting {
  DeviceKey key;
  int reads = 0;
  std::chrono::steady_clock::time_point since;  // asked, or last answered
};

// Only devices with a read waiting are listed: a handful at most.
struct Watch {
  std::mutex mutex;
  std::vector<Waiting> devices;

  // The caller holds the mutex until it is done with the iterator: adding or erasing an entry can
  // invalidate it.
  std::vector<Waiting>::iterator Find(const DeviceKey& key) {
    for (auto it = devices.begin(); it != devices.end(); ++it)
      if (it->key == key) return it;
    return devices.end();
  }
};

Watch& TheWatch() {
  // Never destroyed: reads on threads of their own may still end as the process exits.
  static Watch* watch = new Watch;
  return *watch;
}

}  // namespace

std::optional<DeviceKey> DeviceKeyOf(const struct stat& st) {
  // st_rdev is the disk itself, so two nodes of one disk share a key; st_dev would be the file
  // system holding the node.
  if (S_ISBLK(st.st_mode)) return DeviceKey{st.st_rdev, 0};
  if (S_ISREG(st.st_mode)) return DeviceKey{st.st_dev, st.st_ino};
  return std::nullopt;
}

std::optional<DeviceKey> DeviceKeyOf(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return DeviceKeyOf(st);
}

std::optional<DeviceKey> DeviceKeyByName(std::string_view nameOrPath) {
  std::optional<std::string> path;
  if (nameOrPath.find('/') != std::string_view::npos)
    path = std::string(nameOrPath);
  else
    path = ResolveDevicePath(nameOrPath);
  struct stat st {};
  // c_str() would end at an embedded NUL and name another file. A symbolic link is not followed
  // and so ends as nullopt.
  if (!path || path->find('\0') != std::string::npos ||
      ::fstatat(AT_FDCWD, path->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return DeviceKeyOf(st);
}

DeviceReadUnderWay::DeviceReadUnderWay(int fd) : DeviceReadUnderWay(DeviceKeyOf(fd)) {}

DeviceReadUnderWay::DeviceReadUnderWay(std::optional<DeviceKey> key) : m_Key(key) {
  if (!m_Key) return;
  Watch& watch = TheWatch();
  std::lock_guard lock(watch.mutex);
  auto found = watch.Find(*m_Key);
  if (found == watch.devices.end()) {
    watch.devices.push_back({*m_Key, 1, std::chrono::steady_clock::now()});
    return;
  }
  // A device already answering other reads is silent only once none of them gets anything back.
  ++found->reads;
}

DeviceReadUnderWay::~DeviceReadUnderWay() {
  if (!m_Key) return;
  Watch& watch = TheWatch();
  std::lock_guard lock(watch.mutex);
  auto found = watch.Find(*m_Key);
  if (found == watch.devices.end()) return;
  // Of two waiting reads, the first to end counts as an answer and restarts the clock; the second
  // removes the entry.
  if (--found->reads == 0)
    watch.devices.erase(found);
  else
    found->since = std::chrono::steady_clock::now();
}

void DeviceReadUnderWay::Answered() {
  if (!m_Key) return;
  Watch& watch = TheWatch();
  std::lock_guard lock(watch.mutex);
  auto found = watch.Find(*m_Key);
  if (found != watch.devices.end()) found->since = std::chrono::steady_clock::now();
}

// Reads asked at 0 s and 5 s with nothing back give 8 s at 8 s: joining does not restart the
// clock.
std::chrono::milliseconds DeviceSilence(const DeviceKey& key) {
  Watch& watch = TheWatch();
  std::lock_guard lock(watch.mutex);
  auto found = watch.Find(key);
  if (found == watch.devices.end()) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - found->since);
}
