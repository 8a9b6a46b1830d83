#include "XPCServerSession.h"

#include <algorithm>
#include <utility>

XPCServerSession::XPCServerSession(XPCSocket socket, std::shared_ptr<NSXPCExportedObject> exported,
                                   std::function<void()> finished)
    : sender_(std::make_shared<XPCSender>(std::move(socket))),
      exported_(std::move(exported)),
      finished_(std::move(finished)),
      reader_([this] { readRequests(); }) {}

XPCServerSession::~XPCServerSession() {
  sender_->shutdown();
  reader_.join();
}

std::optional<std::chrono::steady_clock::time_point> XPCServerSession::lastRequest() const {
  const auto ticks = lastRequest_.load();
  if (ticks == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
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

void XPCServerSession::readRequests() {
  XPCFrameReader reader(sender_->fd());
  XPCMessage message;
  // A client that sends faster than its requests are answered (or never reads the replies) is
  // not read from until its earlier requests have made room; the frame's length is known before
  // its body is read, so the body waits in the socket rather than in memory.
  uint64_t admitted = 0;
  const auto admit = [this, &admitted](uint64_t bytes) {
    waitForRoom(bytes);
    admitted = bytes;
  };
  // Anything but a well-formed request ends the connection.
  while (reader.read(message, admit) == XPCFrameReader::Status::frame && message.kind == XPCMessageKind::request) {
    // Never 0 once stored, so "none yet" stays apart from a clock that starts at 0.
    lastRequest_.store(
        std::max<std::chrono::steady_clock::rep>(std::chrono::steady_clock::now().time_since_epoch().count(), 1));
    queue_.async([this, request = std::move(message), bytes = std::exchange(admitted, 0)]() mutable {
      NSXPCReply reply(sender_, request.replyId);
      if (!exported_->handleRequest(request.index, std::move(request.values), std::move(reply))) sender_->shutdown();
      release(bytes);
    });
    message = XPCMessage{};
  }
  if (admitted != 0) release(admitted);
  sender_->shutdown();
  queue_.async(finished_);
}
