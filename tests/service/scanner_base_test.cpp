#include <gtest/gtest.h>

#include "ScannerBase.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

TEST(ScannerBase, PauseReturnsAtOnceWhenNotPaused) {
  ScannerBase scanner;
  const auto start = Clock::now();
  scanner.Pause();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
}

TEST(ScannerBase, StopWakesAPausedScanAtOnce) {
  ScannerBase scanner;
  scanner.setIsPause(true);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    scanner.setIsStop(true);
  });
  const auto start = Clock::now();
  scanner.Pause();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
  stopper.join();
}

TEST(ScannerBase, ResumeWakesAPausedScanAtOnce) {
  ScannerBase scanner;
  scanner.setIsPause(true);
  std::thread resumer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    scanner.setIsPause(false);
  });
  const auto start = Clock::now();
  scanner.Pause();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
  resumer.join();
}

TEST(ScannerBase, FlagWrittenDirectlyIsSeenWithinASecondStep) {
  ScannerBase scanner;
  scanner.isPause = true;
  std::thread resumer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    scanner.isPause = false;
  });
  const auto start = Clock::now();
  scanner.Pause();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
  resumer.join();
}

}  // namespace
