#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ProbeChild.h"
#include "VolumeProbe.h"

class QObject;
class QSocketNotifier;

namespace diskarbitration {

// How long a device's probe may take: past `answerMs` the device is listed without what the probe
// would tell; past `giveUpMs` the probe is dropped.
struct ProbeLimits {
  int answerMs = 1000;
  int giveUpMs = 20000;
};

// Probes of single devices, each in its own child process watched from the thread that made this
// (one with a running Qt event loop); a device that does not answer holds no other device, and
// nothing here ever waits for a child.
class DeviceProbes {
 public:
  struct Callbacks {
    std::function<void()> slow;                        // no answer within answerMs; once at most
    std::function<void(const ProbeTags&)> answered;    // the device answered (also when no probe could start)
    std::function<void()> gaveUp;                      // no answer within giveUpMs
  };

  explicit DeviceProbes(ProbeLimits limits);
  ~DeviceProbes();
  DeviceProbes(const DeviceProbes&) = delete;
  DeviceProbes& operator=(const DeviceProbes&) = delete;

  // Starts the probe of a device by name, dropping one still running for that name.
  void Start(const std::string& name, const std::string& devicePath, Callbacks callbacks);
  // Drops the probe of this name, if one runs; none of its callbacks is called.
  void Cancel(const std::string& name);
  bool Running(const std::string& name) const { return m_Running.count(name) != 0; }

 private:
  struct Probe {
    uint64_t id = 0;
    std::unique_ptr<ProbeChild> child;
    QSocketNotifier* notifier = nullptr;
    Callbacks callbacks;
  };
  Probe* Find(const std::string& name, uint64_t id);
  void OnOutput(const std::string& name, uint64_t id);

  ProbeLimits m_Limits;
  std::unique_ptr<QObject> m_Context;
  std::map<std::string, Probe> m_Running;
  uint64_t m_LastId = 0;
};

}  // namespace diskarbitration
