#pragma once
// The one way to keep a process-wide instance (what `shareInstance()` returns): made on first
// use under a lock and never destroyed, so windows and managers outlive the application object,
// every static destructor and every thread still holding them. Tests may install their own.

#include <memory>
#include <mutex>

template <class T>
class ProcessWide {
 public:
  // The instance; `make` (returning std::unique_ptr<T>) makes it on first use.
  template <class Make>
  T& Get(Make&& make) {
    std::lock_guard lock(mutex_);
    if (instance_ == nullptr) instance_ = make().release();
    return *instance_;
  }

  // The instance when one was made, else null.
  T* IfCreated() {
    std::lock_guard lock(mutex_);
    return instance_;
  }

  // Puts `instance` in place of the current one, which is destroyed outside the lock.
  void Install(std::unique_ptr<T> instance) {
    std::unique_ptr<T> previous;
    {
      std::lock_guard lock(mutex_);
      previous.reset(instance_);
      instance_ = instance.release();
    }
  }

 private:
  std::mutex mutex_;
  T* instance_ = nullptr;
};
