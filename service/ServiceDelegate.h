#pragma once

#include "NSXPCListener.h"
#include "SovrenDiskScanProtocol.h"

#include <functional>
#include <memory>

// Accepts every connection that passed the listener's peer check and exports a new
// connection object made by `makeObject`; once the connection has closed, the object's saves
// that have not ended are stopped.
class ServiceDelegate : public NSXPCListenerDelegate {
 public:
  using ObjectFactory = std::function<std::shared_ptr<SovrenDiskScanProtocol>()>;

  explicit ServiceDelegate(ObjectFactory makeObject) : makeObject_(std::move(makeObject)) {}
  bool shouldAcceptNewConnection(NSXPCConnection& newConnection) override;

 private:
  ObjectFactory makeObject_;
};
