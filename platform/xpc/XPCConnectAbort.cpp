/*
 * Lets one thread end another's poll through an eventfd. callOff raises the counter and
 * waitReadable never reads it back, so it stays readable and later waits end at once too.
 */
#include "XPCConnectAbort.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

XPCConnectAbort::XPCConnectAbort() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

XPCConnectAbort::~XPCConnectAbort() {
  if (event_ >= 0) ::close(event_);
}

void XPCConnectAbort::callOff() {
  const uint64_t one = 1;
  if (event_ >= 0 && ::write(event_, &one, sizeof one) < 0) {
    // The counter is full only after billions of calls: it is signalled already.
  }
}

XPCConnectAbort::Wait XPCConnectAbort::waitReadable(int fd, int timeoutMs) const {
  // A fixed deadline keeps a wait restarted after a signal from starting its full time again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd watched[2] = {{event_, POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(watched, 2, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::timedOut;
    // Looked at before the other descriptor, so calling off wins when both are ready.
    if (watched[0].revents != 0) return Wait::calledOff;
    if (ready > 0) return Wait::ready;
    return Wait::timedOut;
  }
}
