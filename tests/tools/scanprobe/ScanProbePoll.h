#pragma once
// One round of requests to the service: waits until every reply callback sent in it
// has been called or dropped (the service declined, or the connection went away).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class ReplyRound {
 public:
  ReplyRound() : state_(std::make_shared<State>()) {}

  // Wraps a reply callback so the round knows when it is done with.
  template <class Callback>
  auto track(Callback callback) {
    auto token = std::make_shared<Token>(state_);
    return [token, callback](auto&&... values) mutable { callback(std::forward<decltype(values)>(values)...); };
  }

  // False when some reply neither came nor was dropped within `limit`.
  bool wait(std::chrono::milliseconds limit);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    int open = 0;
  };
  struct Token {
    explicit Token(std::shared_ptr<State> s);
    ~Token();
    std::shared_ptr<State> state;
  };
  std::shared_ptr<State> state_;
};
