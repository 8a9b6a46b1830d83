#pragma once

#include "NSXPCReply.h"
#include "XPCSocket.h"
#include "XPCValue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XPCFrameBudget;
class XPCServerSession;
class XPCServiceProcess;

// Called with the reply's values on the connection's reply thread.
using XPCReplyHandler = std::function<void(std::vector<XPCValue>&&)>;

// One connection to a named service (client side) or from one client (service side).
//
// Client: the first request connects, starting the service when nobody listens. A request never
// waits: the connection is made on the connection's writer thread, which sends the requests in
// the order they were made. Replies arrive on this connection's own reply thread, each callback
// at most once and outside any lock. A callback the service declines to answer, or that is
// pending when the service goes away, is released without being called. Losing the service runs
// the interruption handler once; the next request reconnects. A connection that cannot be made
// runs the invalidation handler (on the writer thread) and stays invalid.
class NSXPCConnection {
 public:
  explicit NSXPCConnection(std::string serviceName);
  // Releases pending callbacks uncalled; runs no handler. Requests sent on an open connection
  // leave first; a connection still being made is given up, with the requests made for it.
  ~NSXPCConnection();
  NSXPCConnection(const NSXPCConnection&) = delete;
  NSXPCConnection& operator=(const NSXPCConnection&) = delete;

  const std::string& serviceName() const;
  void setInterruptionHandler(std::function<void()> handler);
  void setInvalidationHandler(std::function<void()> handler);

  // Sends request `index`; an empty `reply` asks for no reply.
  void sendRequest(uint32_t index, std::vector<XPCValue> arguments, XPCReplyHandler reply);
  // Tests only: runs on the caller's thread as each client request is made, before it is queued.
  // A caller must not make a request under a lock that the connection's handlers take (a send
  // that fails may report the loss on the sending thread); a test sees there what it holds.
  using RequestHook = std::function<void(NSXPCConnection& connection, uint32_t index)>;
  static void setRequestHookForTests(RequestHook hook);
  // Closes for good: pending callbacks are released, the invalidation handler runs once.
  void invalidate();
  // Client side: closed for good (it could not be made, or was invalidated). A connection whose
  // service was lost after it was made is not: a callback released then tells the two apart.
  bool isInvalid() const;
  // Client side: whether the service this connection is open to (or waits on) answers at all within
  // `within`, asked on a connection of its own (XPCServiceLauncher.h), so a request of this
  // connection that is still read or worked on, however long, never counts against it. Blocks up
  // to `within`; true while nothing was asked of a service yet.
  bool serviceAnswers(std::chrono::milliseconds within) const;
  // Client side: ends the service process this connection is open to (the one that greeted it, or
  // the one this process started that it waits on), when it still is that process
  // (XPCServiceProcess.h). For a client whose service answers nothing: a hung service must not go
  // on reading a disk or writing files unseen. The connection is then lost as for any ended
  // service. True only once the process is gone; false when none is known or it runs on.
  bool endService();

  // Service side: set by the listener delegate before it accepts the connection.
  void setExportedObject(std::shared_ptr<NSXPCExportedObject> object);
  const std::shared_ptr<NSXPCExportedObject>& exportedObject() const { return exportedObject_; }
  // The peer process as the kernel reports it (service side; -1 on the client side).
  pid_t processIdentifier() const { return peer_.pid; }
  uid_t effectiveUserIdentifier() const { return peer_.uid; }

 private:
  friend class NSXPCListener;
  struct ClientState;

  NSXPCConnection(XPCSocket accepted, XPCPeer peer);
  // Client side: the process behind the connection and where its service is looked for.
  std::shared_ptr<XPCServiceProcess> serviceProcess(std::string& socketPath) const;
  // Service side: starts reading requests, their storage counted in `budget` as the peer's;
  // `finished` runs once the client has gone and every queued request has run.
  void startServing(std::shared_ptr<XPCFrameBudget> budget, std::function<void()> finished);
  // Service side: when the client's last whole request arrived; nullopt before its first.
  std::optional<std::chrono::steady_clock::time_point> lastRequest() const;
  // Service side: when the frame being read began to arrive; nullopt when none is under way.
  std::optional<std::chrono::steady_clock::time_point> frameBegan() const;
  // Service side: a request waits or runs, or work one started runs on (a scan, a save).
  bool workUnderWay() const;

  std::string serviceName_;
  std::shared_ptr<ClientState> client_;
  XPCPeer peer_;
  std::shared_ptr<NSXPCExportedObject> exportedObject_;
  XPCSocket accepted_;
  std::unique_ptr<XPCServerSession> server_;
};
