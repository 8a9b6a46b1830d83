/*
 * Waits on a detached thread for another process to end, through a pidfd or else by checking every
 * 250 ms, then cleans up and ends this process with _exit, which skips atexit handlers and static
 * destructors.
 */
#include "XPCParentWatch.h"

#include "XPCBeforeExit.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

void waitWithPidfd(int pidfd) {
  pollfd watch{pidfd, POLLIN, 0};
  while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {}
}

void waitByPolling(pid_t starter) {
  while (::kill(starter, 0) == 0 || errno == EPERM) std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

}  // namespace

void xpcExitWhenProcessEnds(pid_t starter, std::vector<std::string> leftBehind) {
  std::thread([starter, leftBehind = std::move(leftBehind)] {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, starter, 0));
    // ESRCH means the starter has already ended, so neither wait is needed.
    if (pidfd >= 0)
      waitWithPidfd(pidfd);
    else if (errno != ESRCH)
      waitByPolling(starter);
    for (const std::string& path : leftBehind) ::unlink(path.c_str());
    xpcRunBeforeExit();
    ::_exit(0);
  }).detach();
}
