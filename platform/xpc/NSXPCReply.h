#pragma once

#include "XPCValue.h"

#include <cstdint>
#include <memory>
#include <vector>

class XPCSender;

// The service side of one request's reply. Copies share one reply: it is sent at most once.
// When the last copy goes away unsent, the client is told "no reply" and drops its callback.
class NSXPCReply {
 public:
  NSXPCReply() = default;  // the client wants no reply
  NSXPCReply(std::weak_ptr<XPCSender> sender, uint64_t replyId);

  // True when the client waits for a reply.
  explicit operator bool() const { return static_cast<bool>(state_); }
  // Sends the reply; later calls do nothing. Returns false when it could not be sent.
  bool send(std::vector<XPCValue> values) const;
  // Tells the client now that no reply will come.
  void sendNoReply() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What a connection exports: decodes each request and answers through its reply.
class NSXPCExportedObject {
 public:
  virtual ~NSXPCExportedObject() = default;
  // Runs on the connection's serial queue. False for a request it cannot decode: the connection
  // is closed.
  virtual bool handleRequest(uint32_t index, std::vector<XPCValue>&& arguments, NSXPCReply reply) = 0;
  // True while work a request started runs on after the request returned (a scan, a save): a full
  // listener keeps such a connection while it can close another. Called from any thread.
  virtual bool workUnderWay() const { return false; }
  // Called once, from the connection's reading thread, when no further request will come on it
  // (the client closed it, or the listener did): what its running request reads for nobody may
  // stop. Its queued requests still run.
  virtual void connectionEnded() {}
};
