#pragma once
// A connection to the scan service as every service client of the application opens it.

#include "SovrenDiskScanProtocol.h"

#include <functional>
#include <memory>
#include <string>

struct ScanServiceConnection {
  std::shared_ptr<NSXPCConnection> connection;
  std::shared_ptr<SovrenDiskScanProxy> proxy;
  explicit operator bool() const { return connection != nullptr; }
};

// Makes a connection to "qorv.com.MirendaleDiskScan" with its loss handlers installed. Nothing is
// sent yet: the caller keeps the connection, then names the role with SayHello, because a
// service that cannot be started is reported during that first message.
ScanServiceConnection MakeScanServiceConnection(std::function<void()> interruption, std::function<void()> invalidation);
void SayHello(const ScanServiceConnection& service, const std::string& roleName, bool isSaveLog);

// Drops a connection on a later turn of the main queue, so that it is never destroyed inside one
// of its own calls or handlers.
void DropScanServiceConnection(ScanServiceConnection service);
