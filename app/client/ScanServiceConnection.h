#pragma once
// A connection to the scan service as every service client of the application opens it.

#include "SovrenDiskScanProtocol.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// How long a client waits for the service to answer what it owes (from a request, or from the
// oldest one not answered yet) before it counts the service as hung and ends it: a service that
// hangs (stopped, or stuck) would otherwise hold a scan, a recovery or a preview for ever.
inline constexpr std::chrono::milliseconds kServiceAnswerLimit{20000};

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

// Ends the service process of a connection its client gave up waiting on, so that it reads and
// writes nothing more unseen; its other clients then see it lost. False when it could not be.
bool EndHungScanService(const ScanServiceConnection& service);
