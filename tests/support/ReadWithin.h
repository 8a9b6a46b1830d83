#pragma once
// A bounded read from a pipe: a test never waits for a child longer than it means to.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

// One byte from `fd` within `limit`; false when none came (or the writer ended first).
inline bool ReadWithin(int fd, char* byte, std::chrono::milliseconds limit) {
  pollfd readable{fd, POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1 && ::read(fd, byte, 1) == 1;
  }
}
