#include "OffMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

void RunOffMainThread(std::function<void()> work) {
  const QCoreApplication* application = QCoreApplication::instance();
  // The application waits for the global pool before it goes, so no work is lost at exit.
  if (application && QThread::currentThread() == application->thread())
    QThreadPool::globalInstance()->start(std::move(work));
  else
    work();
}
