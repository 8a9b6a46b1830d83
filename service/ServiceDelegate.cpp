#include "ServiceDelegate.h"

bool ServiceDelegate::shouldAcceptNewConnection(NSXPCConnection& newConnection) {
  std::shared_ptr<SovrenDiskScanProtocol> object = makeObject_ ? makeObject_() : nullptr;
  if (!object) return false;
  newConnection.setExportedObject(std::make_shared<SovrenDiskScanDispatcher>(std::move(object)));
  return true;
}
