/*
 * Accepts client connections on a Unix socket, either inherited from the process that started the
 * service or opened at a path, and closes those that stay silent or stall. One thread runs resume,
 * which polls the socket and an eventfd, and changes the connection list as it goes. Other threads
 * reach that loop through signal: invalidate to stop it, a connection's finished callback to have
 * its entry removed. A closed connection stays listed until that callback has run. The delegate
 * has to be set before clients arrive, since without one they are dropped.
 */
#include "NSXPCListener.h"

#include "XPCInstanceFiles.h"
#include "XPCParentWatch.h"
#include "XPCServiceLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace {

// The whole text must be one decimal number: "12" and "-1" pass, while null, "", " 12", "12x" and
// a number too large for long long fail. Callers check the range themselves.
bool parseNumber(const char* text, long long& value) {
  if (!text || !*text) return false;
  const char* end = text + std::strlen(text);
  auto [stop, failure] = std::from_chars(text, end, value);
  return failure == std::errc{} && stop == end;
}

// The listening socket passed in by the starter, checked to be one; -1 when there is none.
XPCSocket inheritedListener() {
  long long fd = -1;
  // Parsed before the variable is removed, as getenv's text belongs to the environment. Once
  // removed, it cannot mislead a child process into taking the number for a descriptor of its own.
  bool given = parseNumber(std::getenv(kXPCListenFdVariable), fd);
  ::unsetenv(kXPCListenFdVariable);
  if (!given || fd < 0 || fd > 1'000'000) return {};
  int listening = 0;
  socklen_t size = sizeof listening;
  struct stat info {};
  int descriptor = static_cast<int>(fd);
  // SO_ACCEPTCONN is nonzero only after listen, so a connected socket under this number is refused
  // as well as a plain file.
  if (::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      ::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
    return {};
  ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  return XPCSocket(descriptor);
}

// Seconds from `variable` when it holds a sensible number, else `fallback`.
std::chrono::seconds secondsFrom(const char* variable, int fallback) {
  long long seconds = 0;
  // "30" gives 30 seconds; "0", "-5", "10s" and "90000" (more than a day) all give the fallback.
  if (parseNumber(std::getenv(variable), seconds) && seconds > 0 && seconds <= 86'400)
    return std::chrono::seconds(seconds);
  return std::chrono::seconds(fallback);
}

// The path the socket listens at; empty when it has none.
std::string listeningPath(const XPCSocket& listener) {
  sockaddr_un address{};
  socklen_t size = sizeof address;
  // An unnamed socket reports no bytes beyond the family, and a leading null byte marks a Linux
  // abstract address; neither has a file.
  if (!listener || ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      address.sun_family != AF_UNIX || size <= offsetof(sockaddr_un, sun_path) || address.sun_path[0] == '\0')
    return {};
  // The reported size may or may not count a terminating null, so the length ends at whichever
  // comes first.
  return std::string(address.sun_path, ::strnlen(address.sun_path, size - offsetof(sockaddr_un, sun_path)));
}

// When the starter ends, so does the service; a socket and lock of the starter's own go with it.
void watchStarter(const XPCSocket& listener) {
  long long starter = 0;
  // The upper bound is checked before the cast, so a large number cannot wrap round to some other
  // process id.
  if (parseNumber(std::getenv(kXPCParentPidVariable), starter) && starter > 0 &&
      starter <= std::numeric_limits<pid_t>::max())
    xpcExitWhenProcessEnds(static_cast<pid_t>(starter),
                           xpcInstanceFilesOf(listeningPath(listener), static_cast<pid_t>(starter)));
  ::unsetenv(kXPCParentPidVariable);
}

}  // namespace

NSXPCListener& NSXPCListener::serviceListener() {
  static NSXPCListener* listener = [] {
    XPCSocket inherited = inheritedListener();
    // Must come before the move below: the socket's path tells which files belong to the starter.
    watchStarter(inherited);
    return new NSXPCListener(std::move(inherited));  // lives as long as the process
  }();
  return *listener;
}

NSXPCListener::NSXPCListener(XPCSocket listening)
    : socket_(std::move(listening)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC)),
      silentLimit_(secondsFrom("MIRENDALE_SILENT_CONNECTION_SECONDS", kXPCSilentConnectionSeconds)),
      frameLimit_(secondsFrom("MIRENDALE_FRAME_SECONDS", kXPCFrameSeconds)),
      frameBudget_(std::make_shared<XPCFrameBudget>(kXPCRequestBudget)) {}

// When listening fails, socket_ stays empty and resume returns at once.
NSXPCListener::NSXPCListener(const std::string& socketPath) : NSXPCListener(XPCSocket()) {
  int failure = 0;
  socket_ = listenXPCSocket(socketPath, failure);
  if (!socket_)
    std::fprintf(stderr, "NSXPCListener: cannot listen at %s: %s\n", socketPath.c_str(), std::strerror(failure));
}

NSXPCListener::~NSXPCListener() {
  // The finished callbacks write to wakeFd_, so the connections go before it is closed; afterwards
  // the number could belong to another file.
  connections_.clear();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void NSXPCListener::setDelegate(std::shared_ptr<NSXPCListenerDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void NSXPCListener::signal() const {
  uint64_t one = 1;
  // Adds one to the eventfd's counter, which stays readable until read, so a signal sent while the
  // loop is not in poll is not lost.
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The counter cannot overflow here; a failed wake-up only delays the clean-up.
  }
}

void NSXPCListener::invalidate() {
  // Set before the wake-up: the other way round, the loop could wake, still see false and go back
  // to sleep. The connections are left for resume to clear on its own thread.
  stopping_ = true;
  signal();
}

void NSXPCListener::resume() {
  if (!socket_ || wakeFd_ < 0) {
    std::fprintf(stderr, "NSXPCListener: no listening socket\n");
    return;
  }
  while (!stopping_) {
    // Runs before every poll, so the timeout reflects connections just accepted or closed.
    const int untilCheck = closeOverdue();
    pollfd watched[2] = {{socket_.fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(watched, 2, untilCheck) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents & POLLIN) {
      uint64_t count = 0;
      // Reading resets the counter to zero, so several signals are served by one pass. The eventfd
      // is a blocking one, hence the read only after POLLIN.
      if (::read(wakeFd_, &count, sizeof count) == sizeof count) closeFinished();
    }
    // Checked again because invalidate may be what ended the poll.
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
  closeFinished();
  // Counts closed connections that are still finishing too, which bounds the list even when
  // clients reconnect faster than old work ends.
  if (connections_.size() >= kXPCMaxConnections + kXPCMaxClosingConnections) {
    std::fprintf(stderr, "NSXPCListener: refused a connection while %zu closed ones finish\n",
                 kXPCMaxClosingConnections);
    sendXPCBusy(accepted.fd());
    return;
  }
  XPCPeer peer;
  // Only processes of the service's own effective user get in; even root is refused when the
  // service runs as someone else.
  if (!xpcPeerOf(accepted.fd(), peer) || peer.uid != ::geteuid()) {
    std::fprintf(stderr, "NSXPCListener: refused a peer of user id %u\n", static_cast<unsigned>(peer.uid));
    return;
  }
  // Kept because `accepted` is empty after the move, while the greeting below still needs the
  // descriptor.
  const int fd = accepted.fd();
  std::unique_ptr<NSXPCConnection> connection(new NSXPCConnection(std::move(accepted), peer));
  std::shared_ptr<NSXPCListenerDelegate> delegate;
  {
    // Copied so that the delegate is called outside the lock and stays alive for the call, even if
    // setDelegate replaces it meanwhile.
    std::lock_guard lock(delegateMutex_);
    delegate = delegate_;
  }
  if (!delegate || !delegate->shouldAcceptNewConnection(*connection) || !connection->exportedObject()) return;
  const auto open = [](const Accepted& accepted) { return !accepted.closed; };
  // Done only after the delegate has agreed, so a refused newcomer costs no open connection its
  // place.
  if (static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), open)) >= kXPCMaxConnections)
    makeRoom();
  // The greeting goes out before serving starts, so no reply can precede it.
  if (!sendXPCHello(fd)) return;
  // Shared by the callback and the list entry, since the client may be gone before the entry is
  // added. The flag is then already true, and the pending signal has the next pass remove it.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  connection->startServing(frameBudget_, [this, finished] {
    finished->store(true);
    signal();
  });
  connections_.push_back({std::move(connection), finished, Clock::now()});
}

void NSXPCListener::closeFinished() {
  // Removing an entry destroys its connection, which is why the callback only sets a flag and
  // leaves this to the loop.
  connections_.remove_if([](const Accepted& accepted) { return accepted.finished->load(); });
}

void NSXPCListener::close(Accepted& accepted, const char* why) {
  std::fprintf(stderr, "NSXPCListener: closed a connection %s\n", why);
  // Takes the connection out of the open count and keeps closeOverdue and makeRoom from picking it
  // again; the entry itself goes once `finished` is set.
  accepted.closed = true;
  accepted.connection->invalidate();
}

// Closes what is past its limit and returns the milliseconds until the next look, for poll.
int NSXPCListener::closeOverdue() {
  const Clock::time_point now = Clock::now();
  std::optional<Clock::duration> next;
  const auto until = [&](Clock::duration left) {
    if (!next || left < *next) next = left;
  };
  for (Accepted& accepted : connections_) {
    if (accepted.closed) continue;
    if (!accepted.connection->lastRequest()) {
      // Applies only until the first whole request. With a limit of 30 seconds, a connection
      // accepted 12 seconds ago has 18 left.
      const Clock::duration left = accepted.acceptedAt + silentLimit_ - now;
      if (left <= Clock::duration::zero()) {
        close(accepted, "that sent no whole request in time");
        continue;
      }
      until(left);
    }
    if (const auto began = accepted.connection->frameBegan()) {
      const Clock::duration left = *began + frameLimit_ - now;
      if (left <= Clock::duration::zero()) {
        close(accepted, "whose frame did not arrive whole in time");
        continue;
      }
      until(left);
    }
    // A frame may begin on any open connection without the listener hearing of it: looking a few
    // times per limit closes it at most a quarter of the limit late.
    until(frameLimit_ / 4);
  }
  // With no open connection there is nothing to time, and -1 lets poll wait without limit.
  if (!next) return -1;
  // Rounded up, so the wake-up does not come a moment early and spin.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next).count());
}

// Closes the one open connection that ranks first under Standing::before. Busy ones go last but
// are not exempt, so a place is freed even when all are at work.
void NSXPCListener::makeRoom() {
  // Open connections per peer process.
  std::map<pid_t, size_t> held;
  for (const Accepted& accepted : connections_)
    if (!accepted.closed) ++held[accepted.connection->processIdentifier()];
  struct Standing {
    bool busy;
    bool spoke;
    size_t peerHolds;
    Clock::time_point since;
    // True when this connection goes before `other`.
    bool before(const Standing& other) const {
      // The first difference decides. Of two idle connections that have both sent a request, one
      // from a peer holding 5 goes before one from a peer holding 1, even if it was used more
      // recently; time counts only between equals.
      if (busy != other.busy) return !busy;
      if (spoke != other.spoke) return !spoke;
      if (peerHolds != other.peerHolds) return peerHolds > other.peerHolds;
      return since < other.since;
    }
  };
  Accepted* chosen = nullptr;
  Standing chosenStanding{};
  for (Accepted& accepted : connections_) {
    if (accepted.closed) continue;
    const NSXPCConnection& connection = *accepted.connection;
    const std::optional<Clock::time_point> last = connection.lastRequest();
    // A client that polls keeps its connection fresh; reading part of a request does not.
    const Standing standing{connection.workUnderWay(), last.has_value(), held[connection.processIdentifier()],
                            last.value_or(accepted.acceptedAt)};
    // On a full tie the earlier entry in the list stays chosen.
    if (!chosen || standing.before(chosenStanding)) {
      chosen = &accepted;
      chosenStanding = standing;
    }
  }
  if (chosen) close(*chosen, "to make room for a new one");
}
