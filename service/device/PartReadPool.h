#pragma once
// A few threads that share the parts of one job at a time: Start hands out part numbers
// 0..count-1, each taken by whichever thread is free, and returns at once; Wait returns once
// every part has ended. Whatever a part writes is visible to the caller after Wait.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PartReadPool {
 public:
  explicit PartReadPool(unsigned threads);
  ~PartReadPool();
  PartReadPool(const PartReadPool&) = delete;
  PartReadPool& operator=(const PartReadPool&) = delete;

  // Waits for the job before, then starts `part` over `count` parts. False, running nothing,
  // when the pool has no thread.
  bool Start(size_t count, std::function<void(size_t part)> part);
  void Wait();

 private:
  void Run();
  // Runs the next part with `lock` released; called holding it, returns holding it.
  void RunPart(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable work_;  // a job started, or the end
  std::condition_variable done_;  // a job's last part ended
  std::function<void(size_t)> part_;
  size_t count_ = 0;
  size_t next_ = 0;                      // the first part nobody took yet
  std::atomic<size_t> unfinished_{0};    // parts of the job not ended yet (changed under the lock)
  std::atomic<uint64_t> generation_{0};  // counts jobs and the end (changed under the lock)
  unsigned sleepers_ = 0;                // threads waiting for work_
  bool quit_ = false;
  std::vector<std::thread> threads_;
};
