#include "ThumbnailPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <mutex>
#include <semaphore>

namespace {

std::counting_semaphore<kThumbnailDecodes>& FreeDecodes() {
  static std::counting_semaphore<kThumbnailDecodes> free(kThumbnailDecodes);
  return free;
}

// One pool per application object, which ends with it after what it runs has ended (as Qt's
// global pool does); without one, work runs where it is asked.
QThreadPool* Pool() {
  static std::mutex mutex;
  static QPointer<QThreadPool> pool;
  std::lock_guard lock(mutex);
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return nullptr;
  if (!pool || pool->parent() != application) {
    pool = new QThreadPool(application);
    // Requests that start while the decodes run.
    pool->setMaxThreadCount(kThumbnailDecodes + 2);
    QObject::connect(application, &QCoreApplication::aboutToQuit, pool, [p = pool.data()] { p->waitForDone(); });
  }
  return pool;
}

// Set on the pool's threads while they run its work.
thread_local bool onPool = false;

void Start(std::function<void()> work) {
  QThreadPool* pool = Pool();
  if (pool == nullptr) return work();
  pool->start([work = std::move(work)] {
    onPool = true;
    work();
    onPool = false;
  });
}

}  // namespace

void StartOnThumbnailPool(std::function<void()> work) { Start(std::move(work)); }

void DecodeOnThumbnailPool(std::function<void()> decode) {
  // Answered as the request starts (no service to ask): already on the pool, whose threads must
  // never wait for each other.
  if (onPool) return decode();
  FreeDecodes().acquire();
  Start([decode = std::move(decode)] {
    struct Release {
      ~Release() { FreeDecodes().release(); }
    } release;
    decode();
  });
}

void WaitForThumbnailPool() {
  if (QThreadPool* pool = Pool()) pool->waitForDone();
}
