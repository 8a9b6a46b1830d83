/*
 * Runs a probe child for one device and blocks until its output is complete or the time limit
 * passes, giving empty tags on failure.
 */
#include <poll.h>

#include <chrono>

#include "ProbeChild.h"
#include "VolumeProbe.h"

namespace diskarbitration {

ProbeTags ProbeWithBlkid(const std::string& devicePath) {
  auto child = ProbeChild::Start(devicePath);
  if (!child) return {};
  const auto deadline = std::chrono::steady_clock::now() + kProbeWaitLimit;
  while (!child->ReadAvailable()) {
    // Recomputed each round, so early wakeups cannot stretch the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd output{child->OutputFd(), POLLIN, 0};
    ::poll(&output, 1, static_cast<int>(left.count()));
  }
  return child->Tags();
}

}  // namespace diskarbitration
