/*
 * Runs work on a detached thread and waits on a future up to a deadline; the promise is shared so
 * late work can still set it after the caller has returned.
 */
#include "RunWithin.h"

#include <future>
#include <memory>
#include <thread>
#include <utility>

bool RunWithin(std::function<void()> work, std::chrono::steady_clock::time_point until) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    done->set_value();
  }).detach();
  return ended.wait_until(until) == std::future_status::ready;
}
