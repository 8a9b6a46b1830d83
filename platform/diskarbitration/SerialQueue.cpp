/*
 * Runs queued jobs one at a time on its own thread, handed over through a deque under a mutex.
 */
#include "SerialQueue.h"

namespace diskarbitration {

// m_Thread is declared last, so the members Run uses exist before the thread starts.
SerialQueue::SerialQueue() : m_Thread([this] { Run(); }) {}

SerialQueue::~SerialQueue() { Stop(); }

void SerialQueue::Async(std::function<void()> job) {
  {
    std::lock_guard lock(m_Mutex);
    if (m_Stopping) return;
    m_Jobs.push_back(std::move(job));
  }
  m_Wake.notify_one();
}

void SerialQueue::Stop() {
  {
    std::lock_guard lock(m_Mutex);
    m_Stopping = true;
    m_Jobs.clear();
  }
  m_Wake.notify_one();
  if (m_Thread.joinable()) m_Thread.join();
}

void SerialQueue::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_Mutex);
      m_Wake.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
      if (m_Stopping) return;
      job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
    }
    // Runs without the lock, so a job can itself call Async.
    job();
  }
}

}  // namespace diskarbitration
