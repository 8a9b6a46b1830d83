#include "XPCSocket.h"

#include <poll.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

XPCSocket::~XPCSocket() {
  if (fd_ >= 0) ::close(fd_);
}

XPCSocket& XPCSocket::operator=(XPCSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int XPCSocket::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void XPCSocket::shutdownBoth() const {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

namespace {

bool makeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A new stream socket and the address of `path`; invalid with `error` set when either fails.
XPCSocket openStreamSocket(const std::string& path, sockaddr_un& address, int& error) {
  if (!makeAddress(path, address)) {
    error = ENAMETOOLONG;
    return {};
  }
  XPCSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) error = errno;
  return socket;
}

}  // namespace

XPCSocket connectXPCSocket(const std::string& path, int& error, int timeoutMs) {
  sockaddr_un address;
  XPCSocket socket = openStreamSocket(path, address, error);
  if (!socket) return {};
  // Set before the service can greet: the greeting then arrives with the kernel's word on which
  // process sent it, the one that serves this connection.
  const int passCredentials = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials);
  // A Unix socket's connect waits while the listener's backlog is full; the send time-out bounds
  // that wait (a non-blocking connect would fail at once, with nothing to wait on).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int rc;
  do {
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
      // Zero would mean no limit at all.
      const long long micros = std::max<long long>(left.count(), 1);
      const timeval limit{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
      ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    rc = ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR && (timeoutMs < 0 || std::chrono::steady_clock::now() < deadline));
  if (rc != 0) {
    error = errno == EAGAIN || errno == EINTR ? ETIMEDOUT : errno;
    return {};
  }
  if (timeoutMs >= 0) {
    // Later writes on the connection wait as long as they need.
    const timeval none{0, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  }
  error = 0;
  return socket;
}

XPCSocket listenXPCSocket(const std::string& path, int& error) {
  sockaddr_un address;
  XPCSocket socket = openStreamSocket(path, address, error);
  if (!socket) return {};
  ::unlink(path.c_str());
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), SOMAXCONN) != 0) {
    error = errno;
    return {};
  }
  error = 0;
  return socket;
}

bool xpcPeerOf(int fd, XPCPeer& peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return false;
  peer.pid = credentials.pid;
  peer.uid = credentials.uid;
  return true;
}

namespace {

bool sendByte(int fd, unsigned char byte) {
  for (;;) {
    ssize_t sent = ::send(fd, &byte, 1, MSG_NOSIGNAL);
    if (sent == 1) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

bool sendXPCHello(int fd) { return sendByte(fd, kXPCHello); }

bool sendXPCBusy(int fd) { return sendByte(fd, kXPCBusy); }

XPCGreeting awaitXPCGreeting(int fd, int timeoutMs, pid_t* sender) {
  pollfd watched{fd, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&watched, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return XPCGreeting::none;
    unsigned char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return XPCGreeting::none;
    if (sender != nullptr) {
      // Only the greeting's sender is of interest: the data after it need not carry it.
      const int passCredentials = 0;
      ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials);
      *sender = 0;
      for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part))
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_CREDENTIALS &&
            part->cmsg_len == CMSG_LEN(sizeof(ucred))) {
          ucred credentials;
          std::memcpy(&credentials, CMSG_DATA(part), sizeof credentials);
          *sender = credentials.pid;
        }
    }
    if (byte == kXPCHello) return XPCGreeting::hello;
    return byte == kXPCBusy ? XPCGreeting::busy : XPCGreeting::none;
  }
}

bool awaitXPCHello(int fd, int timeoutMs) { return awaitXPCGreeting(fd, timeoutMs, nullptr) == XPCGreeting::hello; }
