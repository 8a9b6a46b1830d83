#include "XPCEndSignals.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

#include "EndBySignal.h"
#include "XPCBeforeExit.h"

namespace {

sigset_t EndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

int NextEndSignal(const sigset_t& signals) {
  int number = 0;
  while (::sigwait(&signals, &number) != 0) {}
  return number;
}

void RunStepsAndEndBy(int signal) {
  xpcRunBeforeExit();
  foundation::EndBySignal(signal);
}

}  // namespace

void xpcEndOnSignals() {
  const sigset_t signals = EndSignals();
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  const auto waitForSignals = [signals] {
    const int first = NextEndSignal(signals);
    // The steps may wait for a target that stopped answering: a second signal is heard meanwhile.
    try {
      std::thread(RunStepsAndEndBy, first).detach();
    } catch (const std::system_error&) {
      RunStepsAndEndBy(first);
    }
    foundation::EndBySignal(NextEndSignal(signals));
  };
  try {
    std::thread(waitForSignals).detach();
  } catch (const std::system_error&) {
    // Nobody would hear them: they keep their default action.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
}
