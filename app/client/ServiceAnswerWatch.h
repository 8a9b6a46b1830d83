#pragma once
// How a client tells a service that is slow from one that hangs. Once the service has owed the
// client an answer for half the answer limit, the client asks whether it answers at all, on a
// connection of its own that no request waits on, and gives it the other half. A live service is
// waited for, however long its request takes (the debt counts again from its answer); one that
// answers nothing is hung.

#include "ScanServiceConnection.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class ServiceAnswerWatch {
 public:
  // The part of the limit the service may owe before it is asked whether it lives.
  static std::chrono::milliseconds AskAfter(std::chrono::milliseconds limit) { return limit / 2; }

  // Asks whether the service of `service` lives, unless a question is under way already; the
  // answer runs `answered` on the main queue: true when it answered, false when it did not within
  // the rest of `limit`. From any thread.
  void Ask(const ScanServiceConnection& service, std::chrono::milliseconds limit,
           std::function<void(bool lives)> answered);

 private:
  std::shared_ptr<std::atomic<bool>> m_Asking = std::make_shared<std::atomic<bool>>(false);
};
