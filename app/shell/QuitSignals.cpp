#include "QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

int g_QuitPipe[2] = {-1, -1};
volatile sig_atomic_t g_QuitWaits = 0;
volatile sig_atomic_t g_Insisted = 0;  // a SIGTERM or SIGINT has come

void OnQuitSignal(int signal) {
  const bool insisting = signal != SIGHUP;
  if (insisting && g_Insisted != 0 && g_QuitWaits != 0) {
    // The user insists: the default action ends the process once this handler returns.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    return;
  }
  if (insisting) g_Insisted = 1;
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_QuitPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void QuitOnSignals(std::function<void()> quit) {
  if (g_QuitPipe[0] >= 0 || ::pipe2(g_QuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_QuitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, quit = std::move(quit)] {
    char bytes[16];
    while (::read(g_QuitPipe[0], bytes, sizeof(bytes)) > 0) {}
    // The quit ends the process; a further signal meanwhile asks for nothing new.
    notifier->setEnabled(false);
    quit();
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void NoteQuitWaits() { g_QuitWaits = 1; }
