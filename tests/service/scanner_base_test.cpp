#include <gtest/gtest.h>

#include "ScannerBase.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

TEST(ScannerBase, PauseReturnsAtOnceWhenNotPaused) {
  ScannerBase scanner;
  const auto start = Clock::now();
  scanner.Pause();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
}

// How long a paused scan's Pause() takes when `wake` runs on another thread 50 ms later.
Clock::duration PausedFor(const std::function<void(ScannerBase&)>& wake) {
  ScannerBase scanner;
  scanner.setIsPause(true);
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wake(scanner);
  });
  const auto start = Clock::now();
  scanner.Pause();
  const Clock::duration paused = Clock::now() - start;
  waker.join();
  return paused;
}

TEST(ScannerBase, StopWakesAPausedScanAtOnce) {
  EXPECT_LT(PausedFor([](ScannerBase& s) { s.setIsStop(true); }), std::chrono::milliseconds(900));
}

TEST(ScannerBase, ResumeWakesAPausedScanAtOnce) {
  EXPECT_LT(PausedFor([](ScannerBase& s) { s.setIsPause(false); }), std::chrono::milliseconds(900));
}

TEST(ScannerBase, FlagWrittenDirectlyIsSeenWithinASecondStep) {
  EXPECT_LT(PausedFor([](ScannerBase& s) { s.isPause = false; }), std::chrono::milliseconds(2500));
}

}  // namespace
