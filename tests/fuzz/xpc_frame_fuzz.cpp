// The service's frame decoder reading whatever a local client sends on its socket.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "XPCFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  // Inputs stay below the socket's buffer, so the whole input is written before it is read.
  int buffer = 1 << 20;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(ends[1], data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(ends[1]);
  XPCFrameReader reader(ends[0]);
  XPCMessage message;
  for (int frames = 0; frames < 1024 && reader.read(message) == XPCFrameReader::Status::frame; ++frames) {}
  ::close(ends[0]);
  return 0;
}
