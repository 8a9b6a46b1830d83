#pragma once
// A value of the save being written, on the thread that writes it: set for the save's steps and
// put back after them, so a save inside another (none today) leaves the outer one's as it was.

#include <optional>
#include <utility>

template <class T>
class SaveScope {
 public:
  explicit SaveScope(std::optional<T> value) : m_Before(std::exchange(Slot(), std::move(value))) {}
  ~SaveScope() { Slot() = std::move(m_Before); }
  SaveScope(const SaveScope&) = delete;
  SaveScope& operator=(const SaveScope&) = delete;

  // The calling thread's value, none outside a save.
  static const std::optional<T>& Current() { return Slot(); }

 private:
  static std::optional<T>& Slot() {
    static thread_local std::optional<T> value;
    return value;
  }
  std::optional<T> m_Before;
};
