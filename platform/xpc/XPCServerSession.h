#pragma once

#include "NSXPCReply.h"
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
// frames; the reader reads no further frame beyond either (a larger frame waits until it is the
// only one).
inline constexpr size_t kXPCMaxWaitingRequests = 32;
inline constexpr uint64_t kXPCMaxWaitingBytes = uint64_t{64} << 20;
class XPCServerSession {
 public:
  XPCServerSession(XPCSocket socket, std::shared_ptr<NSXPCExportedObject> exported, std::function<void()> finished);
  // Closes the connection, waits for the reader and for the queued requests.
  ~XPCServerSession();
  XPCServerSession(const XPCServerSession&) = delete;
  XPCServerSession& operator=(const XPCServerSession&) = delete;

  // Ends the connection; queued requests still run, their replies go nowhere.
  void close() { sender_->shutdown(); }
  // When the last whole request arrived; nullopt before the first.
  std::optional<std::chrono::steady_clock::time_point> lastRequest() const;

 private:
  void readRequests();
  // Waits until a frame of `bytes` may be read, then counts it as waiting.
  void waitForRoom(uint64_t bytes);
  void release(uint64_t bytes);

  std::shared_ptr<XPCSender> sender_;
  std::shared_ptr<NSXPCExportedObject> exported_;
  std::function<void()> finished_;
  std::mutex roomMutex_;
  std::condition_variable room_;
  size_t waitingRequests_ = 0;
  uint64_t waitingBytes_ = 0;
  std::atomic<std::chrono::steady_clock::rep> lastRequest_{0};  // 0: none yet
  XPCSerialQueue queue_;
  std::thread reader_;
};
