#include "ReadDevices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "FolderDevice.h"
#include "StandardPaths.h"
#include "UserFileRights.h"

namespace foundation {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<dev_t> devices;
  std::vector<std::function<void()>> listeners;
};

Registry& Shared() {
  static Registry* registry = new Registry;  // outlives every static that logs at exit
  return *registry;
}

bool Contains(const std::vector<dev_t>& list, dev_t device) {
  return std::find(list.begin(), list.end(), device) != list.end();
}

std::string NumberText(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

}  // namespace

void NoteDeviceNumberRead(dev_t device) {
  Registry& registry = Shared();
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(registry.mutex);
    if (Contains(registry.devices, device)) return;
    registry.devices.push_back(device);
    listeners = registry.listeners;
  }
  // They write the process's own files (its log moves off the device): never with the rights of a
  // user the thread writes for.
  const WithOwnRights own;
  for (const auto& listener : listeners) listener();
}

void NoteDeviceRead(const std::string& devicePath) {
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) NoteDeviceNumberRead(info.st_rdev);
}

void NoteDeviceReadByDescriptor(int fd) {
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode)) NoteDeviceNumberRead(info.st_rdev);
}

std::vector<dev_t> DevicesRead() {
  Registry& registry = Shared();
  std::lock_guard lock(registry.mutex);
  return registry.devices;
}

std::string WhyOnReadDevice(const std::string& folder) {
  const std::vector<dev_t> devices = DevicesRead();
  if (devices.empty()) return {};
  const FolderDevice place = DeviceOfFolder(folder);
  switch (place.place) {
    case FolderPlace::Memory:
    case FolderPlace::Network:
      return {};
    case FolderPlace::Unknown:
      return "the device of " + folder + " cannot be told";
    case FolderPlace::Device:
      break;
  }
  const std::vector<dev_t> beneathFolder = DevicesBeneath(place.device);
  for (const dev_t device : devices) {
    // The folder's device is the one read, a partition of a disk read, a device built on one
    // read, or a loop device whose file lies on one. (Writing beside a loop device's file on the
    // disk that holds it leaves the file's blocks alone.)
    if (Contains(beneathFolder, device))
      return folder + " lies on device " + NumberText(place.device) + ", which is read (" + NumberText(device) + ")";
  }
  return {};
}

bool MayLandOnReadDevice(const std::string& folder) { return !WhyOnReadDevice(folder).empty(); }

std::string RuntimeStandIn(const std::string& name) { return RuntimeFolder() + "/" + name; }

std::optional<std::string> OwnFilesFolder(const std::string& folder, const std::string& standIn) {
  if (!MayLandOnReadDevice(folder)) return folder;
  if (!MayLandOnReadDevice(standIn)) return standIn;
  return std::nullopt;
}

bool CreateOwnFilesFolder(const std::string& folder) {
  const std::string runtime = RuntimeFolder();
  if (folder == runtime || folder.rfind(runtime + "/", 0) == 0) {
    std::string error;
    if (!MakePrivateFolder(runtime, error)) return false;
  }
  return CreateFolder(folder, true);
}

void WhenDeviceRead(std::function<void()> listener) {
  Registry& registry = Shared();
  std::lock_guard lock(registry.mutex);
  registry.listeners.push_back(std::move(listener));
}

void ForgetDevicesRead() {
  Registry& registry = Shared();
  std::lock_guard lock(registry.mutex);
  registry.devices.clear();
}

}  // namespace foundation
