#pragma once

// A client that speaks frames by hand, for the listener's tests and the client processes they
// start.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "XPCFrame.h"
#include "XPCMalformedFrames.h"
#include "XPCSocket.h"
#include "XPCTestObject.h"

// A raw connection, greeted.
inline XPCSocket rawConnection(const std::string& path) {
  int failure = 0;
  XPCSocket raw = connectXPCSocket(path, failure);
  if (raw && !awaitXPCHello(raw.fd(), 10'000)) raw = XPCSocket();
  return raw;
}

// One echo round trip on a raw connection.
inline bool rawEcho(const XPCSocket& raw, int64_t value) {
  if (writeXPCFrame(raw.fd(), {XPCMessageKind::request, kEcho, 1, {value}}) != XPCWriteResult::ok) return false;
  XPCFrameReader replies(raw.fd());
  XPCMessage reply;
  return replies.read(reply) == XPCFrameReader::Status::frame && reply.values == std::vector<XPCValue>{value};
}

// A request frame of `index` carrying one block of `blockBytes`.
inline std::vector<uint8_t> blockRequest(uint32_t index, size_t blockBytes) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(XPCMessageKind::request)};
  appendLittleEndian(body, index, 4);
  appendLittleEndian(body, 1, 8);  // reply id
  appendLittleEndian(body, 1, 4);  // one value: a block
  body.push_back(6);
  appendLittleEndian(body, blockBytes, 8);
  body.resize(body.size() + blockBytes, 0x5A);
  return rawFrame(body.size(), body);
}

// Sends `size` bytes a step at a time, adding each step to `sent`; false when the socket fails.
inline bool sendCounted(int fd, const uint8_t* bytes, size_t size, std::atomic<size_t>& sent) {
  constexpr size_t kStep = 256 * 1024;
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, std::min(size, kStep), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    sent += static_cast<size_t>(n);
  }
  return true;
}

// True when the listener closes the connection within the time limit (what it sent first, such
// as a "no reply", is skipped).
inline bool closedByPeer(int fd) {
  for (int reads = 0; reads < 100; ++reads) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 10'000) != 1) return false;
    char bytes[256];
    if (::read(fd, bytes, sizeof bytes) <= 0) return true;
  }
  return false;
}
