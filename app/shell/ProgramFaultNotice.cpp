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

QWidget* WindowInFront() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->isWindow()) return window;
  }
  return nullptr;
}

void ShowOverAWindow(const QString& text, int waitsLeft) {
  QWidget* window = WindowInFront();
  if (window == nullptr && waitsLeft > 0) {
    QTimer::singleShot(kWindowWaitMs, QCoreApplication::instance(),
                       [text, waitsLeft] { ShowOverAWindow(text, waitsLeft - 1); });
    return;
  }
  NSProgressHUD::ShowAlert(text, window, nullptr);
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
        ShowOverAWindow(text, kWindowWaits);
      },
      Qt::QueuedConnection);
}
