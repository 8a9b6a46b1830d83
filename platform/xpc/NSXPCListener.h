#pragma once

#include "NSXPCConnection.h"
#include "XPCSocket.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class NSXPCListener;

// Connections one listener serves at once. A further client takes the place of the connection
// idle longest: the one whose last whole request is oldest (or, before any request, that was
// accepted first). The application's clients reconnect when a connection is lost.
inline constexpr size_t kXPCMaxConnections = 64;
// Connections the listener closed whose queued requests still run; while this many wait, a
// further client is told the service is busy.
inline constexpr size_t kXPCMaxClosingConnections = 64;
// A connection that has sent no whole request this long after it was accepted is closed, however
// it spreads its bytes. MIRENDALE_SILENT_CONNECTION_SECONDS replaces the time.
inline constexpr int kXPCSilentConnectionSeconds = 20;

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
  // Closes the connections that sent no whole request within the limit; the time until the next
  // one may reach it, in milliseconds (-1: none).
  int closeSilent();
  // Closes the open connection idle longest.
  void closeIdlest();
  void close(Accepted& accepted, const char* why);
  void signal() const;

  XPCSocket socket_;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  Clock::duration silentLimit_;
  std::mutex delegateMutex_;
  std::shared_ptr<NSXPCListenerDelegate> delegate_;
  std::list<Accepted> connections_;
};
