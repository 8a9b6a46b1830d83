/*
 * Passes tasks from any thread to one worker through a locked deque; the lock is dropped while a
 * task runs, so a task may queue more.
 */
#include "XPCSerialQueue.h"

XPCSerialQueue::XPCSerialQueue() : thread_([this] { run(); }) {}

XPCSerialQueue::~XPCSerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void XPCSerialQueue::async(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void XPCSerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // Empty here means stopping, so what was queued before still runs first.
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // captured state is released outside the lock too
    lock.lock();
  }
}
