/*
 * Carries out the test requests by index, returning false for an unknown index or a missing or
 * mistyped delay. Background work is only a deadline on the steady clock, which workUnderWay()
 * compares with the present.
 */
#include "XPCTestObject.h"

#include <unistd.h>

#include <chrono>
#include <thread>

bool XPCTestObject::handleRequest(uint32_t index, std::vector<XPCValue>&& arguments, NSXPCReply reply) {
  switch (index) {
    case kEcho:
      reply.send(std::move(arguments));
      return true;
    case kProcessId:
      reply.send({static_cast<int64_t>(::getpid())});
      return true;
    case kNoReply:
      return true;
    case kDelayedEcho: {
      if (arguments.empty() || !std::holds_alternative<int64_t>(arguments.front())) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::get<int64_t>(arguments.front())));
      // The delay is not echoed: {30, 5} sleeps 30 ms and answers {5}.
      arguments.erase(arguments.begin());
      reply.send(std::move(arguments));
      return true;
    }
    case kHold:
      held_.push_back(std::move(reply));
      return true;
    case kBackground: {
      if (arguments.empty() || !std::holds_alternative<int64_t>(arguments.front())) return false;
      const auto ends =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(std::get<int64_t>(arguments.front()));
      // Stored before the reply goes out, so a client that has its answer finds the deadline
      // already set.
      workEnds_ = ends.time_since_epoch().count();
      reply.send({});
      return true;
    }
    default:
      return false;
  }
}

bool XPCTestObject::workUnderWay() const {
  return std::chrono::steady_clock::now().time_since_epoch().count() < workEnds_.load();
}
