#include "MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

void PostToMainQueue(std::function<void()> work, int delayMs) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  if (delayMs <= 0) {
    QMetaObject::invokeMethod(application, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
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
