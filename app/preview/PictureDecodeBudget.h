#pragma once
// One budget for all the picture readers under way at one time in the application (the grid's
// tiles on their pool and the preview windows): each reserves its reader's memory ceiling before
// the reader starts, and gives it back once the reader has ended. A decode that finds no room
// waits a while, then is refused for now; it is not a picture too large to show. A share of more
// than half the budget (a decode tried again with the large share) is served before any share
// asked for after it, one at a time.

#include <chrono>
#include <cstdint>

inline constexpr uint64_t kPictureDecodeBudgetMiB = 512;

class PictureDecodeReservation {
 public:
  PictureDecodeReservation() = default;
  PictureDecodeReservation(PictureDecodeReservation&& other) noexcept
      : m_Bytes(other.m_Bytes), m_Granted(other.m_Granted) {
    other.m_Bytes = 0;
    other.m_Granted = false;
  }
  PictureDecodeReservation& operator=(PictureDecodeReservation&&) = delete;
  ~PictureDecodeReservation();
  // False for a refusal: the budget had no room within the wait.
  explicit operator bool() const { return m_Granted; }

  // Takes `bytes` of the budget (all of it for more), waiting up to `wait` for others to give
  // theirs back.
  static PictureDecodeReservation Reserve(uint64_t bytes, std::chrono::milliseconds wait);
  // What the decodes under way hold now.
  static uint64_t HeldBytes();

 private:
  PictureDecodeReservation(uint64_t bytes, bool granted) : m_Bytes(bytes), m_Granted(granted) {}
  uint64_t m_Bytes = 0;
  bool m_Granted = false;
};
