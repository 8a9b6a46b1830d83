#include "XPCServerSession.h"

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

void XPCServerSession::readRequests() {
  XPCFrameReader reader(sender_->fd());
  XPCMessage message;
  // Anything but a well-formed request ends the connection.
  while (reader.read(message) == XPCFrameReader::Status::frame && message.kind == XPCMessageKind::request) {
    // A client that sends faster than its requests are answered (or never reads the replies)
    // is not read from until the queue has room again.
    queue_.asyncWhenBelow(kXPCMaxWaitingRequests, [this, request = std::move(message)]() mutable {
      NSXPCReply reply(sender_, request.replyId);
      if (!exported_->handleRequest(request.index, std::move(request.values), std::move(reply))) sender_->shutdown();
    });
    message = XPCMessage{};
  }
  sender_->shutdown();
  queue_.async(finished_);
}
