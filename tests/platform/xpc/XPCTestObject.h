#pragma once

#include "NSXPCListener.h"
#include "NSXPCReply.h"

#include <atomic>
#include <chrono>
#include <memory>

// Requests understood by the test service.
enum XPCTestRequest : uint32_t {
  kEcho = 1,         // replies with the request's values
  kProcessId = 2,    // replies with the service's pid (int64)
  kNoReply = 3,      // drops its reply
  kDelayedEcho = 4,  // first value: milliseconds to sleep (int64), then echoes the rest
  kHold = 5,         // keeps its reply unanswered for the object's lifetime
  kBackground = 6,   // first value: milliseconds the work it leaves behind runs on; replies at once
};

class XPCTestObject : public NSXPCExportedObject {
 public:
  bool handleRequest(uint32_t index, std::vector<XPCValue>&& arguments, NSXPCReply reply) override;
  bool workUnderWay() const override;

 private:
  std::vector<NSXPCReply> held_;
  std::atomic<std::chrono::steady_clock::rep> workEnds_{0};
};

// Accepts every connection with a new XPCTestObject and counts them.
class XPCTestDelegate : public NSXPCListenerDelegate {
 public:
  bool shouldAcceptNewConnection(NSXPCConnection& connection) override {
    ++accepted;
    connection.setExportedObject(std::make_shared<XPCTestObject>());
    return true;
  }
  std::atomic<int> accepted{0};
};
