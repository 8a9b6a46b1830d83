#include "ReleaseOffMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

void DropOffMainThread(std::function<void()> drop) {
  const QCoreApplication* application = QCoreApplication::instance();
  // The application waits for the global pool before it goes, so no drop is lost at exit.
  if (application && QThread::currentThread() == application->thread())
    QThreadPool::globalInstance()->start(std::move(drop));
  else
    drop();
}
