/*
 * Turns the callback replies of a SovrenDiskScan into return values, and waits by polling. The
 * callbacks write to locals by reference, so each reply must come before the polled method
 * returns.
 */
#pragma once
// Direct calls of a connection object's poll requests, as its queue would make them.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "SovrenDiskScan.h"

struct PolledState {
  bool complete = false;
  std::optional<std::string> failure;
};

inline PolledState PollState(SovrenDiskScan& object) {
  PolledState state;
  object.handlerScanState([&](bool complete, std::optional<std::string> failure) {
    state.complete = complete;
    state.failure = std::move(failure);
  });
  return state;
}

inline std::pair<int64_t, int64_t> PollProgress(SovrenDiskScan& object) {
  // Stays at -1, -1 when no reply comes, which sets that apart from a progress of 0 of 0.
  std::pair<int64_t, int64_t> progress{-1, -1};
  object.ScanProgress([&](int64_t done, int64_t all) { progress = {done, all}; });
  return progress;
}

// The batch text, or nullopt when the object sent no reply.
inline std::optional<std::string> PollDeleted(SovrenDiskScan& object) {
  std::optional<std::string> batch;
  object.handlerScanDeleteFile([&](std::string text) { batch = std::move(text); });
  return batch;
}

inline std::optional<std::string> PollDeep(SovrenDiskScan& object) {
  std::optional<std::string> batch;
  object.handlerScanDeepFile([&](std::string text) { batch = std::move(text); });
  return batch;
}

// Checks the condition before the clock, so one that already holds succeeds even with a limit of
// zero.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Looks at the complete flag alone; a failure text is dropped, so callers that care must poll the
// state again.
inline bool WaitComplete(SovrenDiskScan& object) {
  return WaitUntil([&] { return PollState(object).complete; });
}
