#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace diskarbitration {

// One worker thread that runs jobs in the order they were queued.
class SerialQueue {
 public:
  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void Async(std::function<void()> job);
  // Drops the jobs not yet started and waits for the running one.
  void Stop();

 private:
  void Run();

  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::deque<std::function<void()>> m_Jobs;
  bool m_Stopping = false;
  std::thread m_Thread;
};

}  // namespace diskarbitration
