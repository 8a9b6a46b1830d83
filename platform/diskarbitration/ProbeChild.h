#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "VolumeProbe.h"

namespace diskarbitration {

// A probe of one device by the blkid tool, in a child process of its own: a device that stops
// answering holds that child only. The child inherits nothing but its output pipe and /dev/null,
// so a child held by a device holds no pipe or file of anyone else's. It is never waited for;
// one dropped before it ended is killed and reaped once it ends (`LeaveChild`).
class ProbeChild {
 public:
  // Nothing when the child cannot be started (no blkid tool, no pipe).
  static std::unique_ptr<ProbeChild> Start(const std::string& devicePath);
  ~ProbeChild();
  ProbeChild(const ProbeChild&) = delete;
  ProbeChild& operator=(const ProbeChild&) = delete;

  pid_t Pid() const { return m_Pid; }
  // Readable when the child has written or ended; never blocks.
  int OutputFd() const { return m_Fd; }
  // Readable once the child has ended (its pidfd); -1 where the kernel has none.
  int EndFd() const { return m_PidFd; }
  // Takes what the child has written so far; true once its output has ended.
  bool ReadAvailable();
  // The tags of the ended output; empty when nothing was recognised or the device could not be opened.
  ProbeTags Tags() const;
  // Kills the child: one waiting on a device ends only once the device lets its read go.
  void Kill();
  // True once the child has ended and is reaped; never blocks.
  bool Reaped();

 private:
  ProbeChild(pid_t pid, int fd, int pidFd) : m_Pid(pid), m_Fd(fd), m_PidFd(pidFd) {}
  pid_t m_Pid;
  int m_Fd;
  int m_PidFd;
  bool m_Reaped = false;
  bool m_Ended = false;
  std::string m_Output;
};

}  // namespace diskarbitration
