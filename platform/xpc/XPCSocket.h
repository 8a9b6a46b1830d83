#pragma once

#include <sys/types.h>

#include <string>

// Owns one socket descriptor.
class XPCSocket {
 public:
  XPCSocket() = default;
  explicit XPCSocket(int fd) : fd_(fd) {}
  ~XPCSocket();
  XPCSocket(XPCSocket&& other) noexcept : fd_(other.release()) {}
  XPCSocket& operator=(XPCSocket&& other) noexcept;
  XPCSocket(const XPCSocket&) = delete;
  XPCSocket& operator=(const XPCSocket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  int release();
  // Wakes a reader blocked on this socket without closing the descriptor under it.
  void shutdownBoth() const;

 private:
  int fd_ = -1;
};

struct XPCPeer {
  pid_t pid = -1;
  uid_t uid = static_cast<uid_t>(-1);
};

// Connects to a Unix stream socket; on failure the socket is invalid and `error` holds errno.
// With `timeoutMs` at 0 or more, a listener whose backlog stays full that long fails it (ETIMEDOUT).
XPCSocket connectXPCSocket(const std::string& path, int& error, int timeoutMs = -1);
// Removes whatever stands at `path` and listens there.
XPCSocket listenXPCSocket(const std::string& path, int& error);
bool xpcPeerOf(int fd, XPCPeer& peer);

// A listener greets every connection it serves with this one byte before anything else, so a
// client can tell a live service from the backlog of one that is dying.
constexpr unsigned char kXPCHello = 0x58;
// What a listener that serves as many connections as it may sends before it closes one more:
// the service is alive, its socket must stay.
constexpr unsigned char kXPCBusy = 0x42;
bool sendXPCHello(int fd);
bool sendXPCBusy(int fd);

enum class XPCGreeting { hello, busy, none };
// Waits up to `timeoutMs` for the first byte; none on end of stream, error, another byte or time-out.
// `sender`, when given, receives the process that sent the byte as the kernel reports it on a
// socket of connectXPCSocket (0 when it reports none).
XPCGreeting awaitXPCGreeting(int fd, int timeoutMs, pid_t* sender = nullptr);
// True when the first byte is the greeting.
bool awaitXPCHello(int fd, int timeoutMs);
