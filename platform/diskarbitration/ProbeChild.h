#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "VolumeProbe.h"

namespace diskarbitration {

// A probe of one device by the blkid tool, in a child process of its own: a device that stops
// answering holds that child only. The child is never waited for; one dropped while it runs is
// killed and left behind, reaped once it ends.
class ProbeChild {
 public:
  // Nothing when the child cannot be started (no blkid tool, no pipe).
  static std::unique_ptr<ProbeChild> Start(const std::string& devicePath);
  ~ProbeChild();
  ProbeChild(const ProbeChild&) = delete;
  ProbeChild& operator=(const ProbeChild&) = delete;

  // Readable when the child has written or ended; never blocks.
  int OutputFd() const { return m_Fd; }
  // Takes what the child has written so far; true once its output has ended.
  bool ReadAvailable();
  // The tags of the ended output; empty when nothing was recognised or the device could not be opened.
  ProbeTags Tags() const;

 private:
  ProbeChild(pid_t pid, int fd) : m_Pid(pid), m_Fd(fd) {}
  pid_t m_Pid;
  int m_Fd;
  bool m_Ended = false;
  std::string m_Output;
};

}  // namespace diskarbitration
