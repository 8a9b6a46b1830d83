#include "XPCServerSession.h"

#include <algorithm>
#include <cstdio>
#include <utility>

XPCServerSession::XPCServerSession(XPCSocket socket, pid_t peer, std::shared_ptr<NSXPCExportedObject> exported,
                                   std::shared_ptr<XPCFrameBudget> budget, std::function<void()> finished)
    : sender_(std::make_shared<XPCSender>(std::move(socket))),
      exported_(std::move(exported)),
      budget_(std::move(budget)),
      budgetHolder_{peer, [this] { giveUp(); }},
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

void XPCServerSession::releaseRoom(uint64_t bytes) {
  {
    std::lock_guard lock(roomMutex_);
    --waitingRequests_;
    waitingBytes_ -= bytes;
  }
  room_.notify_all();
}

void XPCServerSession::release(uint64_t bytes) {
  budget_->give(budgetHolder_, bytes);
  releaseRoom(bytes);
}

void XPCServerSession::giveUp() {
  if (givenUp_.exchange(true)) return;
  std::fprintf(stderr, "XPCServerSession: closed a connection of process %d, beyond its share of the request budget\n",
               static_cast<int>(budgetHolder_.peer));
  closing_ = true;
  sender_->shutdown();
}

void XPCServerSession::frameBegun() { stamp(frameBegan_); }

bool XPCServerSession::bodyFollows(uint64_t bodyBytes) {
  if (givenUp_) return false;
  // The application's largest requests are record texts of a few MiB: a frame longer than the
  // whole budget is no request of ours, and reading it would hold its bytes beside the budget.
  if (bodyBytes > budget_->limit()) {
    std::fprintf(stderr, "XPCServerSession: refused a request frame of %llu bytes\n",
                 static_cast<unsigned long long>(bodyBytes));
    return false;
  }
  // A client that sends faster than its requests are answered (or never reads the replies) is
  // not read from until its earlier requests have made room, nor is any frame while the requests
  // of other connections take the listener's budget; the frame's length is known before its body
  // is read, so the body waits in the socket rather than in memory.
  frameBegan_ = 0;
  waitForRoom(bodyBytes);
  if (!budget_->take(budgetHolder_, bodyBytes, closing_)) {
    releaseRoom(bodyBytes);
    return false;
  }
  admitted_ = bodyBytes;
  stamp(frameBegan_);
  return true;
}

void XPCServerSession::readRequests() {
  XPCFrameReader reader(sender_->fd(), this);
  XPCMessage message;
  // Anything but a well-formed request ends the connection.
  for (;;) {
    const XPCFrameReader::Status status = reader.read(message);
    frameBegan_ = 0;
    if (status != XPCFrameReader::Status::frame || message.kind != XPCMessageKind::request) break;
    stamp(lastRequest_);
    ++requestsUnderWay_;
    queue_.async([this, request = std::move(message), bytes = std::exchange(admitted_, 0)]() mutable {
      if (!givenUp_) {
        NSXPCReply reply(sender_, request.replyId);
        if (!exported_->handleRequest(request.index, std::move(request.values), std::move(reply))) sender_->shutdown();
      }
      // Its storage is gone before its bytes are given back.
      request.values = {};
      release(bytes);
      --requestsUnderWay_;
    });
    message = XPCMessage{};
  }
  if (admitted_ != 0) release(std::exchange(admitted_, 0));
  sender_->shutdown();
  exported_->connectionEnded();
  queue_.async(finished_);
}
