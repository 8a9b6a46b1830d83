#include "XPCFrameBudget.h"

#include <algorithm>

bool XPCFrameBudget::take(uint64_t bytes, const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return stop.load() || used_ == 0 || bytes <= limit_ - std::min(used_, limit_); });
  if (stop.load()) return false;
  used_ += bytes;
  return true;
}

void XPCFrameBudget::give(uint64_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
  }
  room_.notify_all();
}

void XPCFrameBudget::wake() {
  // Taken and let go so that a waiter between its test of the flag and its sleep still hears it.
  { std::lock_guard lock(mutex_); }
  room_.notify_all();
}
