#include "ProgramFaultNotice.h"

#include "LocalizedText.h"
#include "NSProgressHUD.h"
#include "ShellLog.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// A fault met as the application starts waits this long at most for its first window.
constexpr int kWindowWaits = 60;
constexpr int kWindowWaitMs = 1000;

bool AWindowIsUp() {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) return true;
  }
  return false;
}

// Once the application shows a window; over the whole application, as one of its own windows may
// be a frameless one that comes and goes as it starts.
void ShowWhenAWindowIsUp(const QString& text, int waitsLeft) {
  if (!AWindowIsUp() && waitsLeft > 0) {
    QTimer::singleShot(kWindowWaitMs, QCoreApplication::instance(),
                       [text, waitsLeft] { ShowWhenAWindowIsUp(text, waitsLeft - 1); });
    return;
  }
  NSProgressHUD::ShowAlert(text, nullptr, nullptr);
}

}  // namespace

void ShowProgramFault(ProgramFaultText fault) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  QMetaObject::invokeMethod(
      application,
      [fault = std::move(fault)] {
        NSLog(fault.logLine);
        const QString text = fault.notConfined ? TrFormat("ProgramNotConfined", {fault.program, fault.reason})
                                               : TrFormat("ProgramCannotStart", {fault.program, fault.reason});
        ShowWhenAWindowIsUp(text, kWindowWaits);
      },
      Qt::QueuedConnection);
}
