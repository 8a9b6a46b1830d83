#pragma once
// A mutex that knows whether threads wait for it, so that a long run of short holds (a bulk
// change taken a slice at a time) lets them in between its slices instead of taking the lock
// straight back; a plain mutex lets the holder win again and again.

#include <atomic>
#include <mutex>
#include <thread>

class GiveWayMutex {
 public:
  void lock() {
    m_Waiting.fetch_add(1, std::memory_order_relaxed);
    m_Mutex.lock();
    m_Waiting.fetch_sub(1, std::memory_order_relaxed);
  }
  bool try_lock() { return m_Mutex.try_lock(); }
  void unlock() { m_Mutex.unlock(); }

  // Call without holding the lock: returns once no thread waits for it.
  void GiveWay() const {
    while (m_Waiting.load(std::memory_order_relaxed) > 0) std::this_thread::yield();
  }

 private:
  std::mutex m_Mutex;
  std::atomic<int> m_Waiting{0};
};
