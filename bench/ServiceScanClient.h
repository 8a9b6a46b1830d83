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
                               const std::string& volumeType, bool formatted, std::chrono::milliseconds period);
  ServiceScanResult DeepScan(const std::string& path, int64_t window, int64_t step, const std::string& types,
                             uint64_t end, std::chrono::milliseconds period);

 private:
  ServiceScanResult Poll(std::chrono::steady_clock::time_point start, std::chrono::milliseconds period);

  std::string runtimeDir_;
  std::shared_ptr<NSXPCConnection> connection_;
  std::unique_ptr<SovrenDiskScanProxy> proxy_;
};
