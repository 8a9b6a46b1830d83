#include "XPCServerSession.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

int silentConnectionSeconds() {
  const char* text = std::getenv("MIRENDALE_SILENT_CONNECTION_SECONDS");
  int seconds = 0;
  if (text == nullptr) return kXPCSilentConnectionSeconds;
  const char* end = text + std::strlen(text);
  const auto [stop, failure] = std::from_chars(text, end, seconds);
  return failure == std::errc{} && stop == end && seconds > 0 ? seconds : kXPCSilentConnectionSeconds;
}

// A read that waits longer than `seconds` fails (0: reads wait as long as it takes).
void limitReadWait(int fd, int seconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

}  // namespace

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
  limitReadWait(sender_->fd(), silentConnectionSeconds());
  bool heard = false;
  // Anything but a well-formed request ends the connection.
  while (reader.read(message, admit) == XPCFrameReader::Status::frame && message.kind == XPCMessageKind::request) {
    if (!heard) limitReadWait(sender_->fd(), 0);
    heard = true;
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
