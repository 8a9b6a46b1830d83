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
  // Like async, but first waits while `limit` tasks or more wait to run, so the caller cannot
  // pile up work faster than the queue does it.
  void asyncWhenBelow(size_t limit, std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable space_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};
