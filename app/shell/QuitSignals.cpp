#include "QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "AbruptEndSteps.h"
#include "EndBySignal.h"

namespace {

int g_QuitPipe[2] = {-1, -1};
int g_InsistPipe[2] = {-1, -1};        // carries the number of the signal the user insisted with
volatile sig_atomic_t g_Insisted = 0;  // a SIGTERM or SIGINT has come

void OnQuitSignal(int signal) {
  const int saved = errno;
  const bool insisting = signal != SIGHUP;
  // The user insists: the end comes from a thread of its own, since the event loop may be what
  // keeps the quit from ending the process.
  const bool again = insisting && g_Insisted != 0;
  if (insisting) g_Insisted = 1;
  const char byte = again ? static_cast<char>(signal) : 1;
  (void)!::write(again ? g_InsistPipe[1] : g_QuitPipe[1], &byte, 1);
  errno = saved;
}

// Waits for an insisting signal, does what an abrupt end still owes, and ends the process by
// that signal.
void EndWhenInsisted() {
  char number = 0;
  while (::read(g_InsistPipe[0], &number, 1) != 1) {
    if (errno != EINTR) return;
  }
  RunAbruptEndSteps();
  foundation::EndBySignal(number);
}

}  // namespace

void QuitOnSignals(std::function<void()> quit) {
  if (g_QuitPipe[0] >= 0 || ::pipe2(g_QuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (::pipe2(g_InsistPipe, O_CLOEXEC) != 0) return;
  auto* notifier = new QSocketNotifier(g_QuitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, quit = std::move(quit)] {
    char bytes[16];
    while (::read(g_QuitPipe[0], bytes, sizeof(bytes)) > 0) {}
    // The quit ends the process; a further signal meanwhile asks for nothing new.
    notifier->setEnabled(false);
    quit();
  });
  std::thread(EndWhenInsisted).detach();
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}
