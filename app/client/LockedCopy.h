#pragma once
// A member read whole under the lock that guards it, for getters callable from any thread.

#include <mutex>

template <class T, class Mutex>
T LockedCopy(Mutex& mutex, const T& value) {
  std::lock_guard lock(mutex);
  return value;
}
