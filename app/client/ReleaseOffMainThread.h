#pragma once
// Large lists of shared files are let go of off the main thread: dropping a million shared
// pointers touches a million reference counts, tens of milliseconds the event loop would stand
// still for when a pane swaps in a new list.

#include <functional>
#include <memory>

// Runs the drop on a worker thread when called on the main thread, else at once.
void DropOffMainThread(std::function<void()> drop);

// The value shared; whoever holds it last, the main thread never frees it.
template <class T>
std::shared_ptr<const T> SharedReleasedOffMainThread(T value) {
  return std::shared_ptr<const T>(new T(std::move(value)), [](const T* shared) {
    DropOffMainThread([shared] { delete shared; });
  });
}
