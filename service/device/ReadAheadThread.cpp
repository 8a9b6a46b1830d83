/*
 * Hands one task at a time to a worker thread through the slot task_, guarded by mutex_. Start
 * waits for busy_ to clear, fills the slot and wakes the worker; Run empties it, runs the task
 * unlocked and clears busy_, which releases Start and Wait.
 */
#include "ReadAheadThread.h"

#include <system_error>
#include <utility>

ReadAheadThread::~ReadAheadThread() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ReadAheadThread::Start(std::function<void()> task) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&ReadAheadThread::Run, this);
    } catch (const std::system_error&) {
      return false;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  task_ = std::move(task);
  // Set here rather than in Run, so a Wait right after Start blocks even before the worker has
  // woken.
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

void ReadAheadThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void ReadAheadThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A task handed over before the quit still runs: its caller waits for what it writes.
    changed_.wait(lock, [this] { return quit_ || task_; });
    if (!task_) return;
    std::function<void()> task = std::move(task_);
    // A moved-from std::function has no specified state; without this the wait could see the old
    // task again.
    task_ = nullptr;
    lock.unlock();
    task();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}
