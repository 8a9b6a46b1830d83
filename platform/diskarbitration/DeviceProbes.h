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
// nothing here ever waits for a child. At most one child per device lives at a time: a child
// dropped before it ended (given up, replaced) is killed, but one held by the device lives on
// until the device lets its read go, and a probe started meanwhile starts its child only then.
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

  // Starts the probe of a device by name, dropping one still running for that name; its limits
  // count from now, also while an earlier child of the device still lives.
  void Start(const std::string& name, const std::string& devicePath, Callbacks callbacks);
  // Drops the probe of this name, if one runs; none of its callbacks is called.
  void Cancel(const std::string& name);
  bool Running(const std::string& name) const { return m_Running.count(name) != 0; }

 private:
  struct Probe {
    uint64_t id = 0;
    std::string devicePath;
    std::unique_ptr<ProbeChild> child;  // none while the device's earlier child lives
    QSocketNotifier* notifier = nullptr;
    Callbacks callbacks;
  };
  // A dropped child that has not ended yet, watched through its pidfd.
  struct LeftChild {
    std::unique_ptr<ProbeChild> child;
    QSocketNotifier* ended = nullptr;
  };
  Probe* Find(const std::string& name, uint64_t id);
  void StartChild(const std::string& name);
  void OnOutput(const std::string& name, uint64_t id);
  void Leave(const std::string& name, std::unique_ptr<ProbeChild> child);
  void OnChildEnded(const std::string& name);

  ProbeLimits m_Limits;
  std::unique_ptr<QObject> m_Context;
  std::map<std::string, Probe> m_Running;
  std::map<std::string, LeftChild> m_Left;
  uint64_t m_LastId = 0;
};

}  // namespace diskarbitration
