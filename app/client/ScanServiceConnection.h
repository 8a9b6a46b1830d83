#pragma once
// A connection to the scan service as every service client of the application opens it.

#include "SovrenDiskScanProtocol.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// How long a preview or thumbnail request waits for its answer before its client gives it up, and
// how long a service may answer nothing at all before a client counts it as hung and ends it (a
// service that hangs, stopped or stuck, would otherwise hold a scan, a recovery or a preview for
// ever). A service that is slow to answer a request but answers the question whether it lives
// (ServiceAnswerWatch.h) is waited for.
inline constexpr std::chrono::milliseconds kServiceAnswerLimit{20000};

// The service's name for this instance of the application: each instance starts and ends a
// service of its own, so one window's give-up never ends another instance's scan.
const std::string& ScanServiceName();

struct ScanServiceConnection {
  std::shared_ptr<NSXPCConnection> connection;
  std::shared_ptr<SovrenDiskScanProxy> proxy;
  explicit operator bool() const { return connection != nullptr; }
};

// Makes a connection to ScanServiceName() with its loss handlers installed. Nothing is
// sent yet: the caller keeps the connection, then names the role with SayHello, because a
// service that cannot be started is reported during that first message.
ScanServiceConnection MakeScanServiceConnection(std::function<void()> interruption, std::function<void()> invalidation);
void SayHello(const ScanServiceConnection& service, const std::string& roleName, bool isSaveLog);

// Drops a connection on a later turn of the main queue, so that it is never destroyed inside one
// of its own calls or handlers.
void DropScanServiceConnection(ScanServiceConnection service);

// Ends the service process of a connection whose service answers nothing, so that it reads and
// writes nothing more unseen; its other clients then see it lost. False when it could not be
// ended (it runs on).
bool EndHungScanService(const ScanServiceConnection& service);
