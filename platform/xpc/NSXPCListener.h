#pragma once

#include "NSXPCConnection.h"
#include "XPCFrameBudget.h"
#include "XPCSocket.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class NSXPCListener;

// Connections one listener serves at once. A further client takes the place of one of them,
// chosen in this order: a connection whose request waits or runs, or whose scan or save runs on,
// only when every connection is one; first one that has sent no whole request yet; then one of
// the peer process holding the most connections; of those, the one idle longest (whose last
// whole request is oldest, or before any request, that was accepted first). The application's
// clients reconnect when a connection is lost.
inline constexpr size_t kXPCMaxConnections = 64;
// Connections the listener closed whose queued requests still run; while this many wait, a
// further client is told the service is busy.
inline constexpr size_t kXPCMaxClosingConnections = 64;
// A connection that has sent no whole request this long after it was accepted is closed, however
// it spreads its bytes. MIRENDALE_SILENT_CONNECTION_SECONDS replaces the time.
inline constexpr int kXPCSilentConnectionSeconds = 20;
// A frame has this long to arrive whole once its first byte has come, else its connection is
// closed; time it waits for room (its connection's earlier requests, the budget below) does not
// count. The largest requests a client sends are record texts of a few MiB, which take
// milliseconds. MIRENDALE_FRAME_SECONDS replaces the time.
inline constexpr int kXPCFrameSeconds = 20;
// Bytes the requests on all of a listener's connections may take together, from the length of
// each frame until the request has been handled (waiting on its connection's queue, running);
// each peer process has its share (XPCFrameBudget.h), and a request frame longer than the whole
// budget closes its connection.
inline constexpr uint64_t kXPCRequestBudget = uint64_t{64} << 20;

class NSXPCListenerDelegate {
 public:
  virtual ~NSXPCListenerDelegate() = default;
  // Sets the exported object of `newConnection` and accepts it, or refuses it (it is closed).
  virtual bool shouldAcceptNewConnection(NSXPCConnection& newConnection) = 0;
};

// Accepts connections to a service. Peers running under another user id are refused before the
// delegate sees them. Each accepted connection serves its requests on its own serial queue.
class NSXPCListener {
 public:
  // The listener handed over by the process that started this service; it also ends this
  // process when that starter ends.
  static NSXPCListener& serviceListener();
  // Listens at `socketPath` itself (replacing what stands there).
  explicit NSXPCListener(const std::string& socketPath);
  ~NSXPCListener();
  NSXPCListener(const NSXPCListener&) = delete;
  NSXPCListener& operator=(const NSXPCListener&) = delete;

  bool isValid() const { return socket_.valid(); }
  void setDelegate(std::shared_ptr<NSXPCListenerDelegate> delegate);
  // Runs the accept loop on the calling thread until invalidate(); returns at once when invalid.
  void resume();
  // Ends resume() and closes every connection; callable from any thread.
  void invalidate();

 private:
  using Clock = std::chrono::steady_clock;
  struct Accepted {
    std::unique_ptr<NSXPCConnection> connection;
    std::shared_ptr<std::atomic<bool>> finished;
    Clock::time_point acceptedAt;
    bool closed = false;  // by the listener; its queued requests may still run
  };

  explicit NSXPCListener(XPCSocket listening);
  void acceptOne();
  void closeFinished();
  // Closes the connections that sent no whole request within the silent limit and those whose
  // frame did not arrive whole within the frame limit; the time until the next check, in
  // milliseconds (-1: none is needed).
  int closeOverdue();
  // Closes the open connection a new client takes the place of.
  void makeRoom();
  void close(Accepted& accepted, const char* why);
  void signal() const;

  XPCSocket socket_;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  Clock::duration silentLimit_;
  Clock::duration frameLimit_;
  std::shared_ptr<XPCFrameBudget> frameBudget_;
  std::mutex delegateMutex_;
  std::shared_ptr<NSXPCListenerDelegate> delegate_;
  std::list<Accepted> connections_;
};
