#pragma once
// What every file-system scanner shares: its delegate, the stop and pause
// flags, the counters a scan resets when it starts, and the pause checkpoint.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class NSScanDelegate;

// Failure text of a volume that does not open.
inline constexpr const char* kScanFailureNoDisk = "无法访问磁盘";

class ScannerBase {
 public:
  ScannerBase() = default;
  virtual ~ScannerBase() = default;
  ScannerBase(const ScannerBase&) = delete;
  ScannerBase& operator=(const ScannerBase&) = delete;

  NSScanDelegate* delegate = nullptr;  // not owned
  std::atomic<bool> isStop{false};
  std::atomic<bool> isPause{false};
  std::atomic<uint64_t> FileRecordCount{0};
  std::atomic<uint64_t> FindFileCount{0};
  std::atomic<uint64_t> IgnoreFileCount{0};

  // Set the flags and wake a waiting Pause() at once. Writing the atomics
  // directly works too; Pause() then notices within a second.
  void setIsStop(bool value);
  void setIsPause(bool value);

  // Checkpoint of a scan: returns at once unless isPause is set; otherwise
  // waits, a second at a time, until isPause is cleared or isStop is set.
  void Pause();

  // Zeroes the three counters; a scan calls it when it starts.
  void ResetCounters();

 protected:
  // Adds one to a counter. The scan's own thread is the counters' only writer (others only read
  // them), so a plain store does, without a locked add for every file.
  static void CountOne(std::atomic<uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

 private:
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};
