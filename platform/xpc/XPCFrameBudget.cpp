#include "XPCFrameBudget.h"

#include <algorithm>
#include <set>

bool XPCFrameBudget::take(const XPCBudgetHolder& holder, uint64_t bytes, const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  const Waiter self{holder.peer, bytes};
  waiters_.push_back(&self);
  bool taken = false;
  for (;;) {
    const bool turn = withinShareLocked(self) && firstInLineLocked(&self);
    if (turn && used_ + bytes <= limit_) {
      taken = true;
      break;
    }
    if (stop.load()) break;
    if (turn) makeRoomLocked(bytes);
    room_.wait(lock);
  }
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
  if (taken) {
    used_ += bytes;
    holders_[&holder].bytes += bytes;
  }
  // The next in line, or a waiter this one held up, may go now.
  room_.notify_all();
  return taken;
}

void XPCFrameBudget::give(const XPCBudgetHolder& holder, uint64_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
    const auto held = holders_.find(&holder);
    if (held != holders_.end() && (held->second.bytes -= bytes) == 0) holders_.erase(held);
  }
  room_.notify_all();
}

void XPCFrameBudget::wake() {
  // Taken and let go so that a waiter between its test of the flag and its sleep still hears it.
  { std::lock_guard lock(mutex_); }
  room_.notify_all();
}

uint64_t XPCFrameBudget::shareLocked() const {
  std::set<pid_t> peers;
  for (const auto& [holder, held] : holders_) peers.insert(holder->peer);
  for (const Waiter* waiter : waiters_) peers.insert(waiter->peer);
  return limit_ / std::max<size_t>(peers.size(), 1);
}

uint64_t XPCFrameBudget::peerUsedLocked(pid_t peer) const {
  uint64_t used = 0;
  for (const auto& [holder, held] : holders_)
    if (holder->peer == peer) used += held.bytes;
  return used;
}

bool XPCFrameBudget::withinShareLocked(const Waiter& waiter) const {
  const uint64_t used = peerUsedLocked(waiter.peer);
  const uint64_t share = shareLocked();
  return used <= share && waiter.bytes <= share - used;
}

bool XPCFrameBudget::firstInLineLocked(const Waiter* waiter) const {
  for (const Waiter* earlier : waiters_)
    if (withinShareLocked(*earlier)) return earlier == waiter;
  return false;
}

void XPCFrameBudget::makeRoomLocked(uint64_t bytes) {
  const uint64_t share = shareLocked();
  uint64_t leaving = 0;
  std::map<pid_t, uint64_t> staying;  // per peer, what its holders not given up hold
  for (const auto& [holder, held] : holders_) {
    if (held.givenUp)
      leaving += held.bytes;
    else
      staying[holder->peer] += held.bytes;
  }
  bool gaveUp = false;
  while (used_ - leaving + bytes > limit_) {
    // Of the peer furthest beyond its share, the holder holding the most.
    std::pair<const XPCBudgetHolder* const, Held>* chosen = nullptr;
    for (auto& entry : holders_) {
      const uint64_t peerStays = staying[entry.first->peer];
      if (entry.second.givenUp || peerStays <= share) continue;
      if (!chosen) {
        chosen = &entry;
        continue;
      }
      const uint64_t chosenStays = staying[chosen->first->peer];
      if (peerStays > chosenStays || (peerStays == chosenStays && entry.second.bytes > chosen->second.bytes))
        chosen = &entry;
    }
    if (!chosen) break;
    chosen->second.givenUp = true;
    leaving += chosen->second.bytes;
    staying[chosen->first->peer] -= chosen->second.bytes;
    chosen->first->giveUp();
    gaveUp = true;
  }
  // A holder given up may itself wait here for more: its stop flag is set now.
  if (gaveUp) room_.notify_all();
}
