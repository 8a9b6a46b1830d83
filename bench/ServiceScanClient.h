#pragma once
// One scan through the real service executable and the real protocol, polled as the
// application polls it: every period one round of progress, both batches and the state; after
// completion one more round of both batches.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "SovrenDiskScanProtocol.h"

// What a client does with the batches it polls, in place of counting their records: `take` runs
// on the reply thread with each batch (and whether it holds deep-scan records); `finish` runs once
// the scan is complete, waits until every batch taken is done with and answers the records held.
struct BatchIntake {
  std::function<void(std::string batch, bool deep)> take;
  std::function<uint64_t()> finish;
};

struct ServiceScanResult {
  double seconds = 0;    // from the request until the client holds every record and the completion
  uint64_t records = 0;  // records in the batches
  bool failed = false;   // a failure text, a lost connection or a reply that never came
};

class ServiceScanClient {
 public:
  // Starts the service in a private runtime folder; device names resolve in `deviceDir`.
  explicit ServiceScanClient(const std::string& deviceDir);
  ~ServiceScanClient();

  ServiceScanResult DeleteScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                               const std::string& volumeType, bool formatted, std::chrono::milliseconds period,
                               const BatchIntake* intake = nullptr);
  ServiceScanResult DeepScan(const std::string& path, int64_t window, int64_t step, const std::string& types,
                             uint64_t end, std::chrono::milliseconds period);

 private:
  ServiceScanResult Poll(std::chrono::steady_clock::time_point start, std::chrono::milliseconds period,
                         const BatchIntake* intake);

  std::string runtimeDir_;
  std::shared_ptr<NSXPCConnection> connection_;
  std::unique_ptr<SovrenDiskScanProxy> proxy_;
};
