#include "ServiceAnswerWatch.h"

#include "MainQueue.h"

#include <algorithm>
#include <thread>

namespace {

// Asked again until it answers or `within` has passed: a service turning a question away at once
// (its listener closing the connection) is told hung no sooner than one that stays silent.
bool AnswersWithin(const NSXPCConnection& connection, std::chrono::milliseconds within) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kAgain{100};
  const Clock::time_point deadline = Clock::now() + within;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (connection.serviceAnswers(left)) return true;
    std::this_thread::sleep_for(std::min(kAgain, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     deadline - Clock::now() + std::chrono::milliseconds(1))));
  }
}

}  // namespace

void ServiceAnswerWatch::Ask(const ScanServiceConnection& service, std::chrono::milliseconds limit,
                             std::function<void(bool lives)> answered) {
  if (!service || m_Asking->exchange(true)) return;
  const std::chrono::milliseconds within = limit - AskAfter(limit);
  // The question waits up to `within`: never on the main queue.
  std::thread([service, within, asking = m_Asking, answered = std::move(answered)]() mutable {
    const bool lives = AnswersWithin(*service.connection, within);
    // The connection is let go of on the main queue, never inside one of its own threads.
    PostToMainQueue([service = std::move(service), asking, answered = std::move(answered), lives] {
      asking->store(false);
      answered(lives);
    });
  }).detach();
}
