#include "EndBySignal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace foundation {

void EndBySignal(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  // Sent to this thread only, which lets it through: a thread elsewhere that waits for it does
  // not take it.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace foundation
