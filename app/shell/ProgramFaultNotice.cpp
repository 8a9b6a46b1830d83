#include "ProgramFaultNotice.h"

#include "LocalizedText.h"
#include "NSAlert.h"
#include "NSProgressHUD.h"
#include "ShellLog.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {

// A fault met as the application starts waits this long at most for its first window.
constexpr int kWindowWaits = 60;
constexpr int kWindowWaitMs = 1000;

// Main thread only.
QStringList& Pending() {
  static QStringList* pending = new QStringList;
  return *pending;
}

QPointer<QMessageBox>& Shown() {
  static QPointer<QMessageBox>* shown = new QPointer<QMessageBox>;
  return *shown;
}

bool AWindowIsUp() {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) return true;
  }
  return false;
}

// Once the application shows a window, every fault so far in one alert (added to the one still
// open); over the whole application, as one of its own windows may be a frameless one that comes
// and goes as it starts.
void ShowPending(int waitsLeft) {
  if (!AWindowIsUp() && waitsLeft > 0) {
    QTimer::singleShot(kWindowWaitMs, QCoreApplication::instance(), [waitsLeft] { ShowPending(waitsLeft - 1); });
    return;
  }
  const QString text = Pending().join("\n\n");
  Pending().clear();
  if (QMessageBox* open = Shown()) {
    open->setInformativeText(open->informativeText() + "\n\n" + text);
    return;
  }
  QMessageBox* alert = NSProgressHUD::MakeAlert(QString(), text, nullptr);
  Shown() = alert;
  BeginSheet(alert, nullptr);
}

}  // namespace

void ShowProgramFault(ProgramFaultText fault) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  QMetaObject::invokeMethod(
      application,
      [fault = std::move(fault)] {
        NSLog(fault.logLine);
        const bool waiting = !Pending().isEmpty();
        Pending() << (fault.notConfined ? TrFormat("ProgramNotConfined", {fault.program, fault.reason})
                                        : TrFormat("ProgramCannotStart", {fault.program, fault.reason}));
        if (!waiting) ShowPending(kWindowWaits);
      },
      Qt::QueuedConnection);
}
