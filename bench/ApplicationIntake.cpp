/*
 * Two ways to measure the application's share of a scan. MakeRecordIntake parses batches on a
 * queue and counts the records, with finish as the barrier that waits for them.
 * ApplicationVolumeScan runs the real driver inside a Qt event loop until it reports the end, then
 * reads the time and the record count before the driver is cleared.
 */
#include "ApplicationIntake.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "NSFileTypeGroups.h"
#include "NSScanDataManager.h"
#include "ResultBatch.h"
#include "XPCSerialQueue.h"

BatchIntake MakeRecordIntake() {
  // As the scan driver takes batches in: queued for a thread of its own, each record parsed
  // straight from the text and made the shared record the driver files.
  struct State {
    XPCSerialQueue queue;
    std::atomic<uint64_t> records{0};
  };
  auto state = std::make_shared<State>();
  BatchIntake intake;
  intake.take = [state](std::string batch, bool deep) {
    // The block holds a bare pointer, so no queued block owns the queue it sits on; the State
    // belongs to the take and finish closures.
    state->queue.async([state = state.get(), batch = std::move(batch), deep] {
      if (deep) {
        ForEachDeepScanFileRecord(batch, [&](NSDeepScanFileModel&& parsed) {
          auto record = std::make_shared<const NSDeepScanFileModel>(std::move(parsed));
          if (record) ++state->records;
        });
      } else {
        ForEachDeletedFileRecord(batch, [&](NSDeletedFileModel&& parsed) {
          auto record = std::make_shared<const NSDeletedFileModel>(std::move(parsed));
          if (record) ++state->records;
        });
      }
    });
  };
  // Counts on the queue running its blocks in order: the promise is set only after the batches
  // queued before it are parsed. The exchange leaves the count at 0 for a next scan.
  intake.finish = [state] {
    std::promise<void> drained;
    state->queue.async([&drained] { drained.set_value(); });
    drained.get_future().wait();
    return state->records.exchange(0);
  };
  return intake;
}

namespace {

QCoreApplication& Application() {
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

}  // namespace

ServiceScanResult ApplicationVolumeScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                        const std::string& volumeType, bool formatted) {
  Application();
  // Every group: the driver then keeps every record.
  std::vector<std::string> groups(file_type_groups::kGroupNames.begin(), file_type_groups::kGroupNames.end());
  ServiceScanResult result;
  {
    auto driver = NSScanDataManager::Create();
    QEventLoop loop;
    std::atomic<bool> ended{false};
    std::optional<std::string> failure;
    driver->setHandlerScanComplete([&](const std::optional<std::string>& text) {
      // Only the first report counts; a later one must not write failure while it is being read
      // below.
      if (ended.exchange(true)) return;
      failure = text;
      // Queued, because the report may come before exec() has started, when a direct quit would be
      // lost.
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const auto start = std::chrono::steady_clock::now();
    if (formatted) {
      driver->FormattedScanDisk(bsdName, rootDir, kind, volumeType, groups);
    } else {
      driver->DeleteScanFile(bsdName, rootDir, kind, volumeType, groups);
    }
    loop.exec();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.records = static_cast<uint64_t>(driver->AllFileNum());
    // A report with an empty text counts as success, like one with no text.
    result.failed = failure.has_value() && !failure->empty();
    // The handler refers to locals of this block, so it is taken off before they go.
    driver->setHandlerScanComplete(nullptr);
    driver->ClearData();
  }
  // The driver drops its connection on a later turn of the loop.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  return result;
}
