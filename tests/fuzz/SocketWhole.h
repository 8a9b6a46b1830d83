#pragma once
// A harness's own ends of a reader's socket: all of a count of bytes read or sent, false once the
// other end is gone.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

inline bool ReadWhole(int fd, uint8_t* into, size_t count) {
  while (count > 0) {
    const ssize_t got = read(fd, into, count);
    if (got <= 0) return false;
    into += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

inline bool WriteWhole(int fd, const uint8_t* from, size_t count) {
  while (count > 0) {
    const ssize_t sent = send(fd, from, count, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    from += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}
