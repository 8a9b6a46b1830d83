#pragma once

#include "NSXPCReply.h"
#include "XPCFrameBudget.h"
#include "XPCSender.h"
#include "XPCSerialQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Service side of one connection: a reader thread takes requests off the socket and queues them
// on the connection's serial queue, where the exported object handles them in order.

// Requests of one connection that may wait for the queue or run on it, and the bytes of their
// frames; the reader reads no further frame beyond either (a frame that does not fit beside the
// others waits until it is the only one).
inline constexpr size_t kXPCMaxWaitingRequests = 32;
inline constexpr uint64_t kXPCMaxWaitingBytes = uint64_t{64} << 20;

class XPCServerSession : private XPCFrameWatcher {
 public:
  using Clock = std::chrono::steady_clock;
  // `budget` counts this connection's requests, from their frames' lengths until they have been
  // handled, as those of the process `peer`; a request frame longer than the whole budget ends
  // the connection. Given up by the budget, the connection is closed and its requests that have
  // not begun are dropped.
  XPCServerSession(XPCSocket socket, pid_t peer, std::shared_ptr<NSXPCExportedObject> exported,
                   std::shared_ptr<XPCFrameBudget> budget, std::function<void()> finished);
  // Closes the connection, waits for the reader and for the queued requests.
  ~XPCServerSession();
  XPCServerSession(const XPCServerSession&) = delete;
  XPCServerSession& operator=(const XPCServerSession&) = delete;

  // Ends the connection; queued requests still run, their replies go nowhere.
  void close();
  // When the last whole request arrived; nullopt before the first.
  std::optional<Clock::time_point> lastRequest() const { return timeOf(lastRequest_); }
  // When the frame being read began to arrive; nullopt between frames and while the frame waits
  // for room (its connection's earlier requests, the listener's budget): the client is not slow
  // then, and the frame holds nothing but its head. After a wait the frame's time starts again.
  std::optional<Clock::time_point> frameBegan() const { return timeOf(frameBegan_); }
  // True while a request of this connection waits on its queue or runs there.
  bool requestsUnderWay() const { return requestsUnderWay_.load() != 0; }

 private:
  // Times kept as clock ticks, never 0 once stored, so "none" stays apart from a clock that starts at 0.
  static std::optional<Clock::time_point> timeOf(const std::atomic<Clock::rep>& ticks);
  static void stamp(std::atomic<Clock::rep>& ticks);

  void readRequests();
  // Waits until a frame of `bytes` may be read, then counts it as waiting.
  void waitForRoom(uint64_t bytes);
  void releaseRoom(uint64_t bytes);
  // Gives back what a request held, of its connection and of the budget.
  void release(uint64_t bytes);
  // Called by the budget, with its lock held.
  void giveUp();

  // XPCFrameWatcher, on the reader thread.
  void frameBegun() override;
  bool bodyFollows(uint64_t bodyBytes) override;

  std::shared_ptr<XPCSender> sender_;
  std::shared_ptr<NSXPCExportedObject> exported_;
  std::shared_ptr<XPCFrameBudget> budget_;
  XPCBudgetHolder budgetHolder_;
  std::function<void()> finished_;
  std::mutex roomMutex_;
  std::condition_variable room_;
  size_t waitingRequests_ = 0;
  uint64_t waitingBytes_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<bool> givenUp_{false};
  std::atomic<Clock::rep> lastRequest_{0};  // 0: none yet
  std::atomic<Clock::rep> frameBegan_{0};   // 0: no frame under way
  std::atomic<size_t> requestsUnderWay_{0};
  // Reader thread only: the body length of the frame being read, once it has room.
  uint64_t admitted_ = 0;
  XPCSerialQueue queue_;
  std::thread reader_;
};
