#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs tasks one after another, in the order given, on one thread of its own.
class XPCSerialQueue {
 public:
  XPCSerialQueue();
  // Runs what is queued, then joins the thread; never destroy a queue from one of its own tasks.
  ~XPCSerialQueue();
  XPCSerialQueue(const XPCSerialQueue&) = delete;
  XPCSerialQueue& operator=(const XPCSerialQueue&) = delete;

  void async(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};
