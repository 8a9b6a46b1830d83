#pragma once

#include "NSXPCReply.h"
#include "XPCSender.h"
#include "XPCSerialQueue.h"

#include <functional>
#include <memory>
#include <thread>

// Service side of one connection: a reader thread takes requests off the socket and queues them
// on the connection's serial queue, where the exported object handles them in order.

// Requests of one connection that may wait for the queue; the reader pauses beyond.
inline constexpr size_t kXPCMaxWaitingRequests = 32;
class XPCServerSession {
 public:
  XPCServerSession(XPCSocket socket, std::shared_ptr<NSXPCExportedObject> exported, std::function<void()> finished);
  // Closes the connection, waits for the reader and for the queued requests.
  ~XPCServerSession();
  XPCServerSession(const XPCServerSession&) = delete;
  XPCServerSession& operator=(const XPCServerSession&) = delete;

  // Ends the connection; queued requests still run, their replies go nowhere.
  void close() { sender_->shutdown(); }

 private:
  void readRequests();

  std::shared_ptr<XPCSender> sender_;
  std::shared_ptr<NSXPCExportedObject> exported_;
  std::function<void()> finished_;
  XPCSerialQueue queue_;
  std::thread reader_;
};
