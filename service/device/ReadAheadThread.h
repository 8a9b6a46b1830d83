#pragma once
// One task at a time on a thread of its own: started on first use, joined on destruction
// after the task it runs has ended. Whatever a task writes is visible to the caller once
// Wait() has returned.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ReadAheadThread {
 public:
  ReadAheadThread() = default;
  ReadAheadThread(const ReadAheadThread&) = delete;
  ReadAheadThread& operator=(const ReadAheadThread&) = delete;
  ~ReadAheadThread();

  // Runs `task` on the thread once the task before it has ended. False, running nothing, when
  // no thread could be started.
  bool Start(std::function<void()> task);
  // Until the task last started has ended.
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};
