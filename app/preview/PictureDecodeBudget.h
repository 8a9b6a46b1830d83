#pragma once
// One budget for all the picture readers under way at one time in the application (the grid's
// tiles on their pool and the preview windows): each reserves its reader's memory ceiling before
// the reader starts, and gives it back once the reader has ended. A decode that finds no room
// waits a while, then is refused for now; it is not a picture too large to show, and is asked for
// again once a reader gives its share back (WhenRoomFrees). A share that does not fit yet (a
// decode tried again with the large share) holds back none asked for after it.

#include "ReaderBudget.h"

#include <chrono>
#include <cstdint>
#include <functional>

inline constexpr uint64_t kPictureDecodeBudgetMiB = 512;

// The application's budget: its readers are bounded by their ceilings' share alone.
ReaderBudget& PictureDecodeBudget();

class PictureDecodeReservation : public ReaderBudget::Reservation {
 public:
  PictureDecodeReservation(ReaderBudget::Reservation&& taken) : ReaderBudget::Reservation(std::move(taken)) {}
  // Takes `bytes` of the budget (all of it for more), waiting up to `wait` for others to give
  // theirs back.
  static PictureDecodeReservation Reserve(uint64_t bytes, std::chrono::milliseconds wait) {
    return PictureDecodeBudget().Reserve(bytes, wait);
  }
  // What the decodes under way hold now.
  static uint64_t HeldBytes() { return PictureDecodeBudget().HeldBytes(); }
  // Runs `then` once, on the thread of the next decode to give its share back (at once when none
  // runs).
  static void WhenRoomFrees(std::function<void()> then) { PictureDecodeBudget().WhenReturned(std::move(then)); }
};
