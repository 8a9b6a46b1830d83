/*
 * Opens connections to the scan service with their loss handlers and proxy in place, sends the
 * first message through that proxy, and lets go of a connection or ends its service.
 */
#include "ScanServiceConnection.h"

#include "LogOffReadDevices.h"
#include "MainQueue.h"
#include "XPCRuntime.h"
#include "XPCServiceLauncher.h"

const std::string& ScanServiceName() {
  // Worked out on the first call and kept, so every connection of this run asks for the same name.
  static const std::string name = xpcOwnServiceName(kSovrenDiskScanServiceName);
  return name;
}

ScanServiceConnection MakeScanServiceConnection(std::function<void()> interruption,
                                                std::function<void()> invalidation) {
  // A service started before the first read writes into the held log, and follows it.
  static const bool outputSet = [] {
    xpcSetServiceOutput(foundation::HeldLogForChildren);
    return true;
  }();
  (void)outputSet;
  ScanServiceConnection made;
  made.connection = std::make_shared<NSXPCConnection>(ScanServiceName());
  if (interruption) made.connection->setInterruptionHandler(std::move(interruption));
  if (invalidation) made.connection->setInvalidationHandler(std::move(invalidation));
  made.proxy = std::make_shared<SovrenDiskScanProxy>(made.connection);
  return made;
}

void SayHello(const ScanServiceConnection& service, const std::string& roleName, bool isSaveLog) {
  if (service.proxy) service.proxy->XPCTypeName(roleName, isSaveLog);
}

void DropScanServiceConnection(ScanServiceConnection service) {
  if (!service) return;
  // The empty task owns the connection through its capture; the reference held here goes when the
  // main queue destroys the task.
  PostToMainQueue([service = std::move(service)] {});
}

bool EndHungScanService(const ScanServiceConnection& service) {
  return service.connection && service.connection->endService();
}
