#include "MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

void PostToMainQueue(std::function<void()> work, int delayMs) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  if (delayMs <= 0) {
    // Taken out to run, so it also goes on the main thread: once the main thread has run the call,
    // Qt may release its last copy on the posting thread, inside whatever that thread holds.
    QMetaObject::invokeMethod(
        application,
        [work = std::move(work)]() mutable {
          std::function<void()> run = std::move(work);
          run();
        },
        Qt::QueuedConnection);
    return;
  }
  QMetaObject::invokeMethod(
      application,
      [work = std::move(work), delayMs]() mutable {
        QTimer::singleShot(delayMs, QCoreApplication::instance(), [work = std::move(work)] { work(); });
      },
      Qt::QueuedConnection);
}

void DisposeTimer(QTimer*& timer) {
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
  timer = nullptr;
}
