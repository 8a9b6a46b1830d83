#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

// One holder of a budget: a connection, known by the peer process it serves.
struct XPCBudgetHolder {
  pid_t peer = -1;
  // Ends what the holder holds (its connection), so that its bytes come back soon; called with the
  // budget's lock held, so it must not call back into the budget.
  std::function<void()> giveUp;
};

// The bytes of requests on one listener's connections, counted by their declared frame lengths
// from before their bodies are read until they have been handled, against one limit across the
// connections. A frame that does not fit waits (its body in its socket). Waiting frames are let in
// in the order they came, each peer process within its share of the limit (the limit divided
// among the peers that hold bytes or wait): a frame beyond its peer's share waits for that peer's
// own bytes and holds nobody up behind it. A frame within its share that finds the limit taken
// gives up holders of peers beyond their shares (what was let in while fewer peers came), so that
// no peer keeps another waiting for long.
class XPCFrameBudget {
 public:
  explicit XPCFrameBudget(uint64_t limit) : limit_(limit) {}
  XPCFrameBudget(const XPCFrameBudget&) = delete;
  XPCFrameBudget& operator=(const XPCFrameBudget&) = delete;

  uint64_t limit() const { return limit_; }
  // Takes `bytes` (at most the limit) for `holder`, waiting for its turn; false, taking nothing,
  // when it would have to wait once `stop` is set and wake() called. `holder` stays in place
  // while it holds bytes.
  bool take(const XPCBudgetHolder& holder, uint64_t bytes, const std::atomic<bool>& stop);
  void give(const XPCBudgetHolder& holder, uint64_t bytes);
  // Lets waiters whose stop flag is set return.
  void wake();

 private:
  struct Held {
    uint64_t bytes = 0;
    bool givenUp = false;
  };
  struct Waiter {
    pid_t peer;
    uint64_t bytes;
  };

  uint64_t shareLocked() const;
  uint64_t peerUsedLocked(pid_t peer) const;
  bool withinShareLocked(const Waiter& waiter) const;
  // True when `waiter` is the first in line of the waiters within their shares.
  bool firstInLineLocked(const Waiter* waiter) const;
  // Gives up holders of peers beyond their shares until `bytes` would fit once they are gone.
  void makeRoomLocked(uint64_t bytes);

  const uint64_t limit_;
  std::mutex mutex_;
  std::condition_variable room_;
  uint64_t used_ = 0;
  std::map<const XPCBudgetHolder*, Held> holders_;
  std::deque<const Waiter*> waiters_;
};
