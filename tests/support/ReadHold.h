#pragma once
// Where the reads of a test's own file system wait until the test lets them through: a test holds
// a reader at a known point of its work that way, however fast or slow the machine is.
#include <condition_variable>
#include <mutex>

class ReadHold {
 public:
  // Waits until released, counted among the held meanwhile; at once once released.
  void Wait() {
    std::unique_lock lock(m_Mutex);
    ++m_Held;
    m_Released.wait(lock, [this] { return !m_Holding; });
    --m_Held;
  }
  // Reads waiting now.
  int Held() const {
    const std::lock_guard lock(m_Mutex);
    return m_Held;
  }
  // Lets every waiting read and every later one through.
  void Release() {
    {
      const std::lock_guard lock(m_Mutex);
      m_Holding = false;
    }
    m_Released.notify_all();
  }

 private:
  mutable std::mutex m_Mutex;
  std::condition_variable m_Released;
  bool m_Holding = true;
  int m_Held = 0;
};
