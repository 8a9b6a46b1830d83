/*
 * Reaps abandoned child processes on one detached thread. LeaveChild lists the child under a mutex
 * and then wakes the thread through an eventfd; each round of the thread drops the children that
 * have ended and polls the pidfds of the rest.
 */
#include "LeftChildren.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace diskarbitration {
namespace {

// A child without a pidfd (a kernel without them) is looked at this often.
constexpr int kUnwatchedLookMs = 1000;

class Reaper {
 public:
  Reaper() : m_Wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    std::thread([this] { Run(); }).detach();
  }
  void Leave(pid_t pid, int pidFd) {
    {
      std::lock_guard lock(m_Mutex);
      m_Children.push_back({pid, pidFd});
    }
    const uint64_t one = 1;
    (void)!::write(m_Wake, &one, sizeof one);
  }

 private:
  struct Child {
    pid_t pid;
    int pidFd;
  };

  void Run() {
    std::vector<pollfd> watched;
    for (;;) {
      bool unwatched = false;
      watched.assign(1, pollfd{m_Wake, POLLIN, 0});
      {
        std::lock_guard lock(m_Mutex);
        std::erase_if(m_Children, [](const Child& child) {
          // Zero means still running. An error, such as a child already reaped elsewhere, also
          // drops the entry, which could otherwise stay for good.
          if (::waitpid(child.pid, nullptr, WNOHANG) == 0) return false;
          if (child.pidFd >= 0) ::close(child.pidFd);
          return true;
        });
        for (const Child& child : m_Children) {
          if (child.pidFd >= 0)
            watched.push_back(pollfd{child.pidFd, POLLIN, 0});
          else
            unwatched = true;
        }
      }
      ::poll(watched.data(), watched.size(), unwatched ? kUnwatchedLookMs : -1);
      // Resets the eventfd, or the next poll would return at once. It does not block when a
      // child's end or the timeout woke the round.
      uint64_t count = 0;
      (void)!::read(m_Wake, &count, sizeof count);
    }
  }

  const int m_Wake;
  std::mutex m_Mutex;
  std::vector<Child> m_Children;
};

}  // namespace

void LeaveChild(pid_t pid, int pidFd) {
  static auto* reaper = new Reaper();  // outlives every child it holds, even at exit
  reaper->Leave(pid, pidFd);
}

}  // namespace diskarbitration
