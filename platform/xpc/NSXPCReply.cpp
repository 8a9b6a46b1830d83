/*
 * Gives each request at most one answer: the first copy to claim the shared state answers, and the
 * state's destructor does so when no copy has.
 */
#include "NSXPCReply.h"

#include "XPCSender.h"

#include <atomic>

struct NSXPCReply::State {
  std::weak_ptr<XPCSender> sender;
  uint64_t replyId = 0;
  std::atomic<bool> answered{false};

  // exchange returns the old value, so of several threads calling at once just one gets true.
  bool claim() { return !answered.exchange(true); }

  void sendNoReply() const {
    if (auto connection = sender.lock()) connection->send({XPCMessageKind::noReply, 0, replyId, {}});
  }

  ~State() {
    if (!answered.load()) sendNoReply();
  }
};

NSXPCReply::NSXPCReply(std::weak_ptr<XPCSender> sender, uint64_t replyId) {
  // Id 0 means no reply is wanted: the state stays null, and send returns false at once.
  if (replyId == 0) return;
  state_ = std::make_shared<State>();
  state_->sender = std::move(sender);
  state_->replyId = replyId;
}

bool NSXPCReply::send(std::vector<XPCValue> values) const {
  if (!state_ || !state_->claim()) return false;
  // The connection is held weakly, so a kept reply does not prolong its life.
  auto connection = state_->sender.lock();
  if (!connection) return false;
  XPCMessage message{XPCMessageKind::reply, 0, state_->replyId, std::move(values)};
  XPCWriteResult result = connection->send(message);
  // A reply too large for one frame still must not leave the client waiting.
  if (result == XPCWriteResult::tooLarge) state_->sendNoReply();
  return result == XPCWriteResult::ok;
}

void NSXPCReply::sendNoReply() const {
  if (state_ && state_->claim()) state_->sendNoReply();
}
