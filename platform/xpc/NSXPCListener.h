#pragma once

#include "NSXPCConnection.h"
#include "XPCSocket.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class NSXPCListener;

// Connections one listener serves at once; more are told the service is busy and closed.
inline constexpr size_t kXPCMaxConnections = 64;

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
  struct Accepted {
    std::unique_ptr<NSXPCConnection> connection;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  explicit NSXPCListener(XPCSocket listening);
  void acceptOne();
  void closeFinished();
  void signal() const;

  XPCSocket socket_;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex delegateMutex_;
  std::shared_ptr<NSXPCListenerDelegate> delegate_;
  std::list<Accepted> connections_;
};
