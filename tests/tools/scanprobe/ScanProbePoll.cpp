/*
 * Counts open tokens: one closes when the last copy of its callback is destroyed, called or not,
 * and zero ends the wait.
 */
#include "ScanProbePoll.h"

ReplyRound::Token::Token(std::shared_ptr<State> s) : state(std::move(s)) {
  std::lock_guard lock(state->mutex);
  ++state->open;
}

ReplyRound::Token::~Token() {
  std::lock_guard lock(state->mutex);
  --state->open;
  state->wake.notify_all();
}

bool ReplyRound::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->wake.wait_for(lock, limit, [this] { return state_->open == 0; });
}
