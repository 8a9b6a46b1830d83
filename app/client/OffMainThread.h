#pragma once
// Work over a million shared found files kept off the main thread: copying or dropping a million
// shared pointers touches a million reference counts, tens of milliseconds the event loop would
// stand still for.

#include <functional>
#include <memory>

// Runs the work on a worker thread when called on the main thread, else at once.
void RunOffMainThread(std::function<void()> work);

// The value shared; whoever holds it last, the main thread never frees it.
template <class T>
std::shared_ptr<const T> SharedReleasedOffMainThread(T value) {
  return std::shared_ptr<const T>(new T(std::move(value)), [](const T* shared) {
    RunOffMainThread([shared] { delete shared; });
  });
}
