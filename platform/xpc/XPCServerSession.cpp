#include "XPCServerSession.h"

#include <algorithm>
#include <utility>

XPCServerSession::XPCServerSession(XPCSocket socket, std::shared_ptr<NSXPCExportedObject> exported,
                                   std::shared_ptr<XPCFrameBudget> budget, std::function<void()> finished)
    : sender_(std::make_shared<XPCSender>(std::move(socket))),
      exported_(std::move(exported)),
      budget_(std::move(budget)),
      finished_(std::move(finished)),
      reader_([this] { readRequests(); }) {}

XPCServerSession::~XPCServerSession() {
  close();
  reader_.join();
}

void XPCServerSession::close() {
  closing_ = true;
  budget_->wake();
  sender_->shutdown();
}

std::optional<XPCServerSession::Clock::time_point> XPCServerSession::timeOf(const std::atomic<Clock::rep>& ticks) {
  const Clock::rep value = ticks.load();
  if (value == 0) return std::nullopt;
  return Clock::time_point(Clock::duration(value));
}

void XPCServerSession::stamp(std::atomic<Clock::rep>& ticks) {
  ticks.store(std::max<Clock::rep>(Clock::now().time_since_epoch().count(), 1));
}

void XPCServerSession::waitForRoom(uint64_t bytes) {
  std::unique_lock lock(roomMutex_);
  room_.wait(lock, [&] {
    return waitingRequests_ == 0 ||
           (waitingRequests_ < kXPCMaxWaitingRequests && bytes <= kXPCMaxWaitingBytes - waitingBytes_);
  });
  ++waitingRequests_;
  waitingBytes_ += bytes;
}

void XPCServerSession::release(uint64_t bytes) {
  {
    std::lock_guard lock(roomMutex_);
    --waitingRequests_;
    waitingBytes_ -= bytes;
  }
  room_.notify_all();
}

void XPCServerSession::frameBegun() { stamp(frameBegan_); }

bool XPCServerSession::bodyFollows(uint64_t bodyBytes) {
  // A client that sends faster than its requests are answered (or never reads the replies) is
  // not read from until its earlier requests have made room, nor is any frame while the frames
  // other connections have begun take the listener's budget; the frame's length is known before
  // its body is read, so the body waits in the socket rather than in memory.
  frameBegan_ = 0;
  waitForRoom(bodyBytes);
  admitted_ = bodyBytes;
  const uint64_t counted = bodyBytes > kXPCFreeFrameBytes ? bodyBytes - kXPCFreeFrameBytes : 0;
  if (counted != 0 && !budget_->take(counted, closing_)) return false;
  frameBudgeted_ = counted;
  stamp(frameBegan_);
  return true;
}

void XPCServerSession::frameEnded() {
  budget_->give(std::exchange(frameBudgeted_, 0));
  frameBegan_ = 0;
}

void XPCServerSession::readRequests() {
  XPCFrameReader reader(sender_->fd(), this);
  XPCMessage message;
  // Anything but a well-formed request ends the connection.
  for (;;) {
    const XPCFrameReader::Status status = reader.read(message);
    frameEnded();
    if (status != XPCFrameReader::Status::frame || message.kind != XPCMessageKind::request) break;
    stamp(lastRequest_);
    ++requestsUnderWay_;
    queue_.async([this, request = std::move(message), bytes = std::exchange(admitted_, 0)]() mutable {
      NSXPCReply reply(sender_, request.replyId);
      if (!exported_->handleRequest(request.index, std::move(request.values), std::move(reply))) sender_->shutdown();
      release(bytes);
      --requestsUnderWay_;
    });
    message = XPCMessage{};
  }
  if (admitted_ != 0) release(std::exchange(admitted_, 0));
  sender_->shutdown();
  queue_.async(finished_);
}
