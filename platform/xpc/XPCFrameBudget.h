#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The bytes of frames still arriving on one listener's connections, counted by their declared
// lengths against one limit across the connections. A frame that does not fit is not read (its
// body waits in its socket) until other frames finish or are given up; a frame larger than the
// whole limit is read only while no other frame is counted. A frame counts whole from the start,
// so frames read in part never hold each other up.
class XPCFrameBudget {
 public:
  explicit XPCFrameBudget(uint64_t limit) : limit_(limit) {}
  XPCFrameBudget(const XPCFrameBudget&) = delete;
  XPCFrameBudget& operator=(const XPCFrameBudget&) = delete;

  // Takes `bytes`, waiting while they do not fit; false, taking nothing, once `stop` is set and
  // wake() called.
  bool take(uint64_t bytes, const std::atomic<bool>& stop);
  void give(uint64_t bytes);
  // Lets waiters whose stop flag is set return.
  void wake();

 private:
  const uint64_t limit_;
  std::mutex mutex_;
  std::condition_variable room_;
  uint64_t used_ = 0;
};
