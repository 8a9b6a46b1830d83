#include "PartReadPool.h"

#include <system_error>
#include <utility>

PartReadPool::PartReadPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&PartReadPool::Run, this);
    } catch (const std::system_error&) {
      break;
    }
  }
}

PartReadPool::~PartReadPool() {
  Wait();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool PartReadPool::Start(size_t count, std::function<void(size_t part)> part) {
  if (threads_.empty()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
  part_ = std::move(part);
  count_ = count;
  next_ = 0;
  unfinished_ = count;
  lock.unlock();
  if (count > 0) work_.notify_all();
  return true;
}

void PartReadPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The waiting thread takes parts nobody took yet instead of sitting idle.
  while (next_ < count_) {
    const size_t mine = next_++;
    lock.unlock();
    part_(mine);
    lock.lock();
    if (--unfinished_ == 0) done_.notify_all();
  }
  done_.wait(lock, [this] { return unfinished_ == 0; });
}

void PartReadPool::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return quit_ || next_ < count_; });
    if (next_ >= count_) return;  // the end, with no part left to take
    const size_t mine = next_++;
    lock.unlock();
    part_(mine);
    lock.lock();
    if (--unfinished_ == 0) done_.notify_all();
  }
}
