#pragma once
// Runs its action when the last copy of it is gone. Held by shared pointer in reply callbacks:
// the action runs once every reply has been taken in, or once the connection released the
// callbacks uncalled because no reply will come.

#include <functional>

class LastCopyGuard {
 public:
  explicit LastCopyGuard(std::function<void()> done) : m_Done(std::move(done)) {}
  ~LastCopyGuard() {
    if (m_Done) m_Done();
  }
  LastCopyGuard(const LastCopyGuard&) = delete;
  LastCopyGuard& operator=(const LastCopyGuard&) = delete;

 private:
  std::function<void()> m_Done;
};
