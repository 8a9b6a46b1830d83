#pragma once

#include <functional>
#include <string>

#include "DADescription.h"

namespace diskarbitration {

// One device as the appeared callback sees it: its description and the kernel name of the whole
// disk that holds it (its own name when it is a whole disk).
struct DiskAppearance {
  DADescription description;
  std::string wholeBSDName;
  // False for a device that did not answer its probe: described from what needs no read of it.
  bool deviceAnswered = true;
};

// Callbacks of a device source; all are called on the thread that started it (the GUI thread).
struct DeviceSourceHandlers {
  std::function<void(const DiskAppearance&)> appeared;
  std::function<void(const std::string& bsdName)> disappeared;
  std::function<void(const std::string& bsdName, const std::string& mountPoint)> mounted;
  std::function<void(const std::string& mountPoint)> unmounted;
};

// Where devices come from: udev on a machine, a scripted source in tests.
class DeviceSource {
 public:
  virtual ~DeviceSource() = default;
  // Reports every device already present, then changes as they happen. False when it cannot listen.
  virtual bool Start(DeviceSourceHandlers handlers) = 0;
  // Probes again the devices that did not answer, reporting each that answers as a change.
  virtual void Reprobe() {}
};

}  // namespace diskarbitration
