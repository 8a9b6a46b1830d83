#include "PictureDecodeBudget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

constexpr uint64_t kBudgetBytes = kPictureDecodeBudgetMiB * 1024 * 1024;

// A share of more than half the budget: one at a time, and served before shares asked for after it.
constexpr uint64_t kLargeBytes = kBudgetBytes / 2;

struct Budget {
  std::mutex mutex;
  std::condition_variable returned;
  uint64_t held = 0;
  // Large shares waiting for theirs: smaller ones wait behind them, or a stream of tiles would
  // keep a large decode from ever starting.
  int largeWaiting = 0;
};

Budget& TheBudget() {
  // Never destroyed: a decode on the thread pool may end as the process exits.
  static Budget* budget = new Budget;
  return *budget;
}

}  // namespace

PictureDecodeReservation PictureDecodeReservation::Reserve(uint64_t bytes, std::chrono::milliseconds wait) {
  const uint64_t wanted = std::min(bytes, kBudgetBytes);
  Budget& budget = TheBudget();
  std::unique_lock lock(budget.mutex);
  const bool large = wanted > kLargeBytes;
  if (large) ++budget.largeWaiting;
  const bool room = budget.returned.wait_for(
      lock, wait, [&] { return budget.held + wanted <= kBudgetBytes && (large || budget.largeWaiting == 0); });
  if (large) --budget.largeWaiting;
  if (large && !room) budget.returned.notify_all();
  if (!room) return {};
  budget.held += wanted;
  return {wanted, true};
}

uint64_t PictureDecodeReservation::HeldBytes() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  return budget.held;
}

PictureDecodeReservation::~PictureDecodeReservation() {
  if (!m_Granted || m_Bytes == 0) return;
  Budget& budget = TheBudget();
  {
    std::lock_guard lock(budget.mutex);
    budget.held -= m_Bytes;
  }
  budget.returned.notify_all();
}
