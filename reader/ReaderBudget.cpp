/*
 * Shares out a budget of bytes and places under one mutex. Reserve queues its share in m_Waiting
 * and sleeps until Turn lets it go or the wait runs out. The Reservation it hands back calls
 * Return when destroyed, which wakes the sleepers and then runs what WhenReturned stored.
 */
#include "ReaderBudget.h"

#include <algorithm>

ReaderBudget::Reservation::~Reservation() {
  if (m_Budget != nullptr) m_Budget->Return(m_Bytes);
}

ReaderBudget::Reservation ReaderBudget::Reserve(uint64_t bytes, std::chrono::milliseconds wait) {
  const uint64_t wanted = std::min(bytes, m_Bytes);
  std::unique_lock lock(m_Mutex);
  const auto waiter = m_Waiting.insert(m_Waiting.end(), wanted);
  const bool room = m_Returned.wait_for(lock, wait, [&] { return Turn(waiter); });
  m_Waiting.erase(waiter);
  // The others look again: there may be room for the next too, or one held back by this one's
  // turn has its own now.
  m_Returned.notify_all();
  if (!room) return {};
  m_Held += wanted;
  ++m_Running;
  return {this, wanted};
}

uint64_t ReaderBudget::HeldBytes() const {
  std::lock_guard lock(m_Mutex);
  return m_Held;
}

size_t ReaderBudget::Waiting() const {
  std::lock_guard lock(m_Mutex);
  return m_Waiting.size();
}

unsigned ReaderBudget::Running() const {
  std::lock_guard lock(m_Mutex);
  return m_Running;
}

// With 100 bytes in all and 60 held, a waiter for 50 does not fit, so one for 30 behind it may go
// first.
bool ReaderBudget::Turn(std::list<uint64_t>::const_iterator waiter) const {
  if (!Fits(*waiter)) return false;
  return std::none_of(m_Waiting.begin(), waiter, [this](uint64_t wanted) { return Fits(wanted); });
}

void ReaderBudget::WhenReturned(std::function<void()> then) {
  {
    std::lock_guard lock(m_Mutex);
    if (m_Running > 0) {
      m_OnReturn.push_back(std::move(then));
      return;
    }
  }
  then();
}

void ReaderBudget::Return(uint64_t bytes) {
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard lock(m_Mutex);
    m_Held -= bytes;
    --m_Running;
    // Taken out under the lock but run after it, since a callback that calls Reserve locks the
    // same mutex.
    waiting.swap(m_OnReturn);
  }
  m_Returned.notify_all();
  for (const std::function<void()>& then : waiting) then();
}
