#include "NSXPCListener.h"

#include "XPCParentWatch.h"
#include "XPCServiceLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool parseNumber(const char* text, long long& value) {
  if (!text || !*text) return false;
  const char* end = text + std::strlen(text);
  auto [stop, failure] = std::from_chars(text, end, value);
  return failure == std::errc{} && stop == end;
}

// The listening socket passed in by the starter, checked to be one; -1 when there is none.
XPCSocket inheritedListener() {
  long long fd = -1;
  bool given = parseNumber(std::getenv(kXPCListenFdVariable), fd);
  ::unsetenv(kXPCListenFdVariable);
  if (!given || fd < 0 || fd > 1'000'000) return {};
  int listening = 0;
  socklen_t size = sizeof listening;
  struct stat info {};
  int descriptor = static_cast<int>(fd);
  if (::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      ::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
    return {};
  ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  return XPCSocket(descriptor);
}

void watchStarter() {
  long long starter = 0;
  if (parseNumber(std::getenv(kXPCParentPidVariable), starter) && starter > 0)
    xpcExitWhenProcessEnds(static_cast<pid_t>(starter));
  ::unsetenv(kXPCParentPidVariable);
}

}  // namespace

NSXPCListener& NSXPCListener::serviceListener() {
  static NSXPCListener* listener = [] {
    watchStarter();
    return new NSXPCListener(inheritedListener());  // lives as long as the process
  }();
  return *listener;
}

NSXPCListener::NSXPCListener(XPCSocket listening) : socket_(std::move(listening)), wakeFd_(::eventfd(0, EFD_CLOEXEC)) {}

NSXPCListener::NSXPCListener(const std::string& socketPath) : wakeFd_(::eventfd(0, EFD_CLOEXEC)) {
  int failure = 0;
  socket_ = listenXPCSocket(socketPath, failure);
  if (!socket_)
    std::fprintf(stderr, "NSXPCListener: cannot listen at %s: %s\n", socketPath.c_str(), std::strerror(failure));
}

NSXPCListener::~NSXPCListener() {
  connections_.clear();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void NSXPCListener::setDelegate(std::shared_ptr<NSXPCListenerDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void NSXPCListener::signal() const {
  uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The counter cannot overflow here; a failed wake-up only delays the clean-up.
  }
}

void NSXPCListener::invalidate() {
  stopping_ = true;
  signal();
}

void NSXPCListener::resume() {
  if (!socket_ || wakeFd_ < 0) {
    std::fprintf(stderr, "NSXPCListener: no listening socket\n");
    return;
  }
  while (!stopping_) {
    pollfd watched[2] = {{socket_.fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents & POLLIN) {
      uint64_t count = 0;
      if (::read(wakeFd_, &count, sizeof count) == sizeof count) closeFinished();
    }
    if (!stopping_ && (watched[0].revents & POLLIN)) acceptOne();
  }
  connections_.clear();
}

void NSXPCListener::acceptOne() {
  XPCSocket accepted(::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!accepted) {
    // Out of descriptors: back off briefly instead of spinning on the pending connection.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ::usleep(100'000);
    return;
  }
  if (connections_.size() >= kXPCMaxConnections) closeFinished();
  if (connections_.size() >= kXPCMaxConnections) {
    std::fprintf(stderr, "NSXPCListener: refused a connection beyond %zu\n", kXPCMaxConnections);
    sendXPCBusy(accepted.fd());
    return;
  }
  XPCPeer peer;
  if (!xpcPeerOf(accepted.fd(), peer) || peer.uid != ::geteuid()) {
    std::fprintf(stderr, "NSXPCListener: refused a peer of user id %u\n", static_cast<unsigned>(peer.uid));
    return;
  }
  const int fd = accepted.fd();
  std::unique_ptr<NSXPCConnection> connection(new NSXPCConnection(std::move(accepted), peer));
  std::shared_ptr<NSXPCListenerDelegate> delegate;
  {
    std::lock_guard lock(delegateMutex_);
    delegate = delegate_;
  }
  if (!delegate || !delegate->shouldAcceptNewConnection(*connection) || !connection->exportedObject()) return;
  if (!sendXPCHello(fd)) return;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  connection->startServing([this, finished] {
    finished->store(true);
    signal();
  });
  connections_.push_back({std::move(connection), finished});
}

void NSXPCListener::closeFinished() {
  connections_.remove_if([](const Accepted& accepted) { return accepted.finished->load(); });
}
