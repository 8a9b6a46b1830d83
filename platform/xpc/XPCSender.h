#pragma once

#include "XPCFrame.h"
#include "XPCSocket.h"

#include <mutex>

// One connected socket whose frames may be sent from any thread, each frame whole.
class XPCSender {
 public:
  explicit XPCSender(XPCSocket socket) : socket_(std::move(socket)) {}

  XPCWriteResult send(const XPCMessage& message, const XPCRoomWait& roomWait = {});
  // Ends the connection: the peer sees the end and our reader's blocking read returns.
  void shutdown() const { socket_.shutdownBoth(); }
  int fd() const { return socket_.fd(); }

 private:
  XPCSocket socket_;
  std::mutex sendMutex_;
};
