#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

// A service process held through a pidfd from the moment it was started or first greeted, with
// the executable it ran then (device and inode). Ending it can never reach another process: not one
// that took over its number after it ended, and not a program of ours it does not run; an
// executable replaced on disk while the service runs (an upgrade) does not keep it from ending.
class XPCServiceProcess {
 public:
  // The process this process has just started (not reaped yet, so its number is still its own).
  static std::shared_ptr<XPCServiceProcess> Started(pid_t pid);
  // The process that greeted the connection `socketFd`, when it is ours and runs `executable` (or
  // an earlier file at that path); null when it is not, or already closed the connection.
  static std::shared_ptr<XPCServiceProcess> Greeted(pid_t pid, int socketFd, const std::string& executable);
  ~XPCServiceProcess();
  XPCServiceProcess(const XPCServiceProcess&) = delete;
  XPCServiceProcess& operator=(const XPCServiceProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the process has ended.
  bool gone() const;
  // SIGKILL (which also ends a stopped process), then a wait of up to two seconds for it to be
  // gone. True only once it is gone; false while it runs on, or when it no longer runs the
  // executable it ran when held.
  bool end() const;

 private:
  XPCServiceProcess(pid_t pid, int pidfd, dev_t device, ino_t inode);
  // Opens the pidfd and notes the executable the process runs now; null when it cannot.
  static std::shared_ptr<XPCServiceProcess> Hold(pid_t pid);

  pid_t pid_;
  int pidfd_;
  dev_t device_;
  ino_t inode_;
};
