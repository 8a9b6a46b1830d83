#include "ReaderBudget.h"

#include <algorithm>

ReaderBudget::Reservation::~Reservation() {
  if (m_Budget != nullptr) m_Budget->Return(m_Bytes);
}

ReaderBudget::Reservation ReaderBudget::Reserve(uint64_t bytes, std::chrono::milliseconds wait) {
  const uint64_t wanted = std::min(bytes, m_Bytes);
  std::unique_lock lock(m_Mutex);
  const auto turn = m_Waiting.insert(m_Waiting.end(), 0);
  const bool room = m_Returned.wait_for(
      lock, wait, [&] { return m_Waiting.begin() == turn && m_Running < m_Readers && m_Held + wanted <= m_Bytes; });
  m_Waiting.erase(turn);
  // The next in line looks again: there may be room for it too, or it is first now.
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

void ReaderBudget::Return(uint64_t bytes) {
  {
    std::lock_guard lock(m_Mutex);
    m_Held -= bytes;
    --m_Running;
  }
  m_Returned.notify_all();
}
