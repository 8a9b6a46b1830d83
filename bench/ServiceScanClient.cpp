/*
 * Drives scans through the service's proxy and times them from the request to the last batch. The
 * constructor sets up the runtime folder and the environment, connects, and waits for a first
 * reply so that starting up is not part of a measurement. DeleteScan and DeepScan send their
 * request and hand over to Poll, which asks for progress, batches and state in rounds until the
 * service reports the end. Records are either counted in the raw text or passed to a caller's
 * intake.
 */
#include "ServiceScanClient.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "ScanProbePoll.h"

namespace {

// Holds for one round of replies, not for a whole scan, which may take longer.
constexpr auto kReplyLimit = std::chrono::seconds(120);

// The records of a batch, counted by their first member (a quote inside a text is escaped, so
// the pattern cannot stand inside one). Parsing them is the application's own work, on its
// own thread; the figure is what the service and the protocol take.
uint64_t CountRecords(const std::string& batch, std::string_view firstMember) {
  uint64_t count = 0;
  // A batch with {"FileName":"a"} and {"FileName":"b"} gives 2 for the pattern {"FileName":. The
  // pattern must match how the service opens a record; if another member came first, the count
  // would be 0.
  for (size_t at = batch.find(firstMember); at != std::string::npos; at = batch.find(firstMember, at + 1)) ++count;
  return count;
}

}  // namespace

ServiceScanClient::ServiceScanClient(const std::string& deviceDir) {
  char pattern[] = "/tmp/mirendale-bench-run-XXXXXX";
  // The variables are set before the connection is made, so that a process started through it
  // inherits them.
  runtimeDir_ = ::mkdtemp(pattern);
  ::setenv("MIRENDALE_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  ::setenv("MIRENDALE_DEVICE_DIR", deviceDir.c_str(), 1);
  connection_ = std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName);
  proxy_ = std::make_unique<SovrenDiskScanProxy>(connection_);
  // The service starts now, outside every timed scan.
  proxy_->XPCTypeName("数据扫描服务", false);
  ReplyRound started;
  proxy_->ScanProgress(started.track([](int64_t, int64_t) {}));
  started.wait(kReplyLimit);
}

ServiceScanClient::~ServiceScanClient() {
  // The proxy goes before the connection it uses, and the folder last. The error_code overload
  // keeps a failed removal from throwing out of the destructor.
  proxy_.reset();
  connection_->invalidate();
  connection_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

ServiceScanResult ServiceScanClient::DeleteScan(const std::string& bsdName, const std::string& rootDir,
                                                const std::string& kind, const std::string& volumeType, bool formatted,
                                                std::chrono::milliseconds period, const BatchIntake* intake) {
  // Taken before the request is sent, so the time includes the service's handling of it.
  const auto start = std::chrono::steady_clock::now();
  if (formatted) {
    proxy_->FormatScan(bsdName, rootDir, kind, volumeType, std::string());
  } else {
    proxy_->DeleteScan(bsdName, rootDir, kind, volumeType, std::string());
  }
  return Poll(start, period, intake);
}

ServiceScanResult ServiceScanClient::DeepScan(const std::string& path, int64_t window, int64_t step,
                                              const std::string& types, uint64_t end,
                                              std::chrono::milliseconds period) {
  const auto start = std::chrono::steady_clock::now();
  proxy_->DeepScan(path, window, step, types, uint64_t{0}, uint64_t{0}, end);
  return Poll(start, period, nullptr);
}

ServiceScanResult ServiceScanClient::Poll(std::chrono::steady_clock::time_point start, std::chrono::milliseconds period,
                                          const BatchIntake* intake) {
  ServiceScanResult result;
  std::mutex mutex;
  // Asks for both kinds of batches whichever scan runs. The intake is told by the flag which
  // record type to parse: true for deep scan records, false for deleted files.
  auto askBatches = [&](ReplyRound& round) {
    if (intake != nullptr) {
      proxy_->handlerScanDeepFile(round.track([intake](std::string batch) { intake->take(std::move(batch), true); }));
      proxy_->handlerScanDeleteFile(
          round.track([intake](std::string batch) { intake->take(std::move(batch), false); }));
      return;
    }
    proxy_->handlerScanDeepFile(round.track([&](std::string batch) {
      // Counted outside the lock, which then guards just the addition to the total both handlers
      // share.
      const uint64_t parsed = CountRecords(batch, "{\"Base\":");
      std::lock_guard lock(mutex);
      result.records += parsed;
    }));
    proxy_->handlerScanDeleteFile(round.track([&](std::string batch) {
      const uint64_t parsed = CountRecords(batch, "{\"FileName\":");
      std::lock_guard lock(mutex);
      result.records += parsed;
    }));
  };
  // Ticks stay on a fixed grid from start. With a period of 500 ms, a round lasting from 500 to
  // 1200 ms has passed the tick at 1000, so the next round begins at once and the one after aims
  // for 1500.
  for (auto tick = start + period;; tick += period) {
    std::this_thread::sleep_until(tick);
    ReplyRound round;
    bool complete = false;
    std::optional<std::string> failure;
    proxy_->ScanProgress(round.track([](int64_t, int64_t) {}));
    askBatches(round);
    proxy_->handlerScanState(round.track([&](bool done, std::optional<std::string> text) {
      complete = done;
      failure = std::move(text);
    }));
    // complete and failure are written by the reply handler, so they are read only after the round
    // has been answered.
    const bool answered = round.wait(kReplyLimit);
    if (!answered) {
      result.failed = true;
      break;
    }
    if (!complete) continue;
    // The batches of this round were asked for before the state, so records may have been added
    // between the two replies. One more round fetches them.
    ReplyRound last;
    askBatches(last);
    result.failed = !last.wait(kReplyLimit) || (failure.has_value() && !failure->empty());
    break;
  }
  // Waits until the intake has parsed what it was given, so the time below includes that work.
  // Without an intake the records were already counted as the batches came in.
  if (intake != nullptr) result.records = intake->finish();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}
