#include "PartReadPool.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "UserFileRights.h"

namespace {
// How long an idle thread looks for the next job (or a waiting caller for the last parts) before
// it sleeps: about what the sweep needs between two windows. Waking a sleeping thread costs more
// than that on a virtual machine, and at every window.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(200);

template <typename Done>
bool SpinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}
}  // namespace

PartReadPool::PartReadPool(unsigned threads) {
  // Threads take the rights of the thread that starts them, for life: never a user's it writes for.
  const foundation::WithOwnRights own;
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
    ++generation_;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool PartReadPool::Start(size_t count, std::function<void(size_t part)> part) {
  if (threads_.empty()) return false;
  Wait();
  std::unique_lock<std::mutex> lock(mutex_);
  part_ = std::move(part);
  count_ = count;
  next_ = 0;
  unfinished_.store(count);
  ++generation_;
  const bool wake = sleepers_ > 0;
  lock.unlock();
  if (count > 0 && wake) work_.notify_all();
  return true;
}

void PartReadPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The waiting thread takes parts nobody took yet instead of sitting idle.
  while (next_ < count_) RunPart(lock);
  if (unfinished_.load() == 0) return;
  lock.unlock();
  SpinUntil([this] { return unfinished_.load() == 0; });
  lock.lock();
  done_.wait(lock, [this] { return unfinished_.load() == 0; });
}

void PartReadPool::RunPart(std::unique_lock<std::mutex>& lock) {
  const size_t mine = next_++;
  lock.unlock();
  part_(mine);
  lock.lock();
  if (unfinished_.fetch_sub(1) == 1) done_.notify_all();
}

void PartReadPool::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (next_ < count_) {
      RunPart(lock);
      continue;
    }
    if (quit_) return;
    const uint64_t seen = generation_.load();
    lock.unlock();
    SpinUntil([&] { return generation_.load() != seen; });
    lock.lock();
    if (next_ < count_ || quit_) continue;
    ++sleepers_;
    work_.wait(lock, [this] { return quit_ || next_ < count_; });
    --sleepers_;
  }
}
