#include <gtest/gtest.h>

#include "InterleavedTiming.h"
#include "ScannerBase.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long Pause() takes when `wake` runs on another thread 50 ms later.
Clock::duration PausedFor(bool paused, const std::function<void(ScannerBase&)>& wake) {
  ScannerBase scanner;
  if (paused) scanner.setIsPause(true);
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wake(scanner);
  });
  const Clock::duration taken = TimeOf([&] { scanner.Pause(); });
  waker.join();
  return taken;
}

// A flag written directly is seen only at the wait's next one-second step; a wake that comes at
// once ends well before that, timed in turns with it so that a busy machine slows both alike.
void EndsBeforeTheNextStep(bool paused, const std::function<void(ScannerBase&)>& wake) {
  const auto medians = InterleavedMedians({[] { return PausedFor(true, [](ScannerBase& s) { s.isPause = false; }); },
                                           [&] { return PausedFor(paused, wake); }},
                                          3);
  EXPECT_LT(medians[1] * 2, medians[0]);
}

TEST(ScannerBase, PauseReturnsAtOnceWhenNotPaused) {
  EndsBeforeTheNextStep(false, [](ScannerBase&) {});
}

TEST(ScannerBase, StopWakesAPausedScanAtOnce) {
  EndsBeforeTheNextStep(true, [](ScannerBase& s) { s.setIsStop(true); });
}

TEST(ScannerBase, ResumeWakesAPausedScanAtOnce) {
  EndsBeforeTheNextStep(true, [](ScannerBase& s) { s.setIsPause(false); });
}

// Against a bare wait of one second timed in turns with it.
TEST(ScannerBase, FlagWrittenDirectlyIsSeenWithinASecondStep) {
  const auto oneSecond = [] {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    return TimeOf([&] { never.wait_for(lock, std::chrono::seconds(1), [] { return false; }); });
  };
  const auto medians =
      InterleavedMedians({oneSecond, [] { return PausedFor(true, [](ScannerBase& s) { s.isPause = false; }); }}, 3);
  EXPECT_LT(medians[1], medians[0] * 5 / 2);
}

}  // namespace
