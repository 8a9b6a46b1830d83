#pragma once
// One budget for the picture readers a process runs at one time: at most so many readers at once,
// their memory ceilings within one share. Each reader reserves its place and its ceiling before it
// starts and gives both back once it has ended. A reader that finds no room waits a while, then is
// refused for now: that says nothing of its picture (it is asked for again later, see
// WhenReturned). Of the readers waiting, those that fit go in the order they came; one whose share
// does not fit yet (a large one) holds back none asked after it.

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <vector>

class ReaderBudget {
 public:
  // `bytes` of ceilings at once; `readers` at once (no count of its own: the bytes bound them).
  explicit ReaderBudget(uint64_t bytes, unsigned readers = std::numeric_limits<unsigned>::max())
      : m_Bytes(bytes), m_Readers(readers) {}
  ReaderBudget(const ReaderBudget&) = delete;
  ReaderBudget& operator=(const ReaderBudget&) = delete;

  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept : m_Budget(other.m_Budget), m_Bytes(other.m_Bytes) {
      other.m_Budget = nullptr;
      other.m_Bytes = 0;
    }
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();
    // False for a refusal: the budget had no room within the wait.
    explicit operator bool() const { return m_Budget != nullptr; }

   private:
    friend class ReaderBudget;
    Reservation(ReaderBudget* budget, uint64_t bytes) : m_Budget(budget), m_Bytes(bytes) {}
    ReaderBudget* m_Budget = nullptr;
    uint64_t m_Bytes = 0;
  };

  // A place and `bytes` of the share (all of it for more), waiting up to `wait` for readers under
  // way to give theirs back.
  Reservation Reserve(uint64_t bytes, std::chrono::milliseconds wait);
  // What the readers under way hold now.
  uint64_t HeldBytes() const;
  unsigned Running() const;
  // Readers waiting for their place.
  size_t Waiting() const;
  // Runs `then` once, on the thread that next gives a place back (at once when none is taken): a
  // caller refused for want of room asks again then.
  void WhenReturned(std::function<void()> then);

 private:
  void Return(uint64_t bytes);
  bool Fits(uint64_t wanted) const { return m_Running < m_Readers && m_Held + wanted <= m_Bytes; }
  // Its turn: it fits, and none that came before it does.
  bool Turn(std::list<uint64_t>::const_iterator waiter) const;

  const uint64_t m_Bytes;
  const unsigned m_Readers;
  mutable std::mutex m_Mutex;
  std::condition_variable m_Returned;
  uint64_t m_Held = 0;
  unsigned m_Running = 0;
  // The shares of the readers waiting for room, first come first.
  std::list<uint64_t> m_Waiting;
  std::vector<std::function<void()>> m_OnReturn;
};
