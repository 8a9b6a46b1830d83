#include "ScanServiceConnection.h"

#include "MainQueue.h"

ScanServiceConnection MakeScanServiceConnection(std::function<void()> interruption, std::function<void()> invalidation) {
  ScanServiceConnection made;
  made.connection = std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName);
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
  PostToMainQueue([service = std::move(service)] {});
}
