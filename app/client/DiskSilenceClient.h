#pragma once
// Asks the scan service how long a read or an open of a device has waited with nothing back, on a
// connection of its own: the connection a preview's request went on answers nothing else until
// that request's read returns. One per process; from any thread.

#include "ScanServiceConnection.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class DiskSilenceClient : public std::enable_shared_from_this<DiskSilenceClient> {
 public:
  static DiskSilenceClient& shareInstance();
  // A separate client (tests).
  static std::shared_ptr<DiskSilenceClient> Create();

  // `answer` on the connection's reply thread with how long the device named as in the device
  // folder has kept the service waiting (zero while nothing waits on it); never called when the
  // service gives no answer (it was lost).
  void Ask(const std::string& bsdName, std::function<void(std::chrono::milliseconds silence)> answer);

 private:
  void OnLost(uint64_t generation);

  std::mutex m_Mutex;
  ScanServiceConnection m_Connection;
  uint64_t m_Generation = 0;
};
