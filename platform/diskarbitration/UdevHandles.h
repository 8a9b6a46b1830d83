/*
 * Ties libudev's opaque handles to unique_ptr, so a reference is dropped when its owner goes. One
 * stateless deleter serves the aliases by overload, and unique_ptr skips it for null, so failed
 * creations need no cleanup.
 */
#pragma once

#include <libudev.h>

#include <memory>

namespace diskarbitration {

// Owned libudev references, released by their unref functions.
struct UdevUnref {
  void operator()(udev* handle) const { udev_unref(handle); }
  void operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }
  void operator()(udev_monitor* handle) const { udev_monitor_unref(handle); }
  void operator()(udev_device* handle) const { udev_device_unref(handle); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevUnref>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevUnref>;

}  // namespace diskarbitration
