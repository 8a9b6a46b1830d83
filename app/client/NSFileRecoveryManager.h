#pragma once
// Asks the scan service to write one found file to a path and follows the write to its end by
// polling the service's save state on a main-thread timer: quickly at first, then once a second.
// A tick sends no poll while the last one is unanswered: the service answers nothing while it
// writes, and polls piling up on it would fill its queue.

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "NSDiskModel.h"
#include "ScanServiceConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QTimer;

class NSFileRecoveryManager : public std::enable_shared_from_this<NSFileRecoveryManager> {
 public:
  using ProgressHandler = std::function<void(uint64_t total, uint64_t done)>;
  // Empty or nil text: success; anything else: why the write failed.
  using EndHandler = std::function<void(const std::optional<std::string>& errorText)>;

  // The poll of a save starts after kFirstPollMs and doubles its interval up to kPollMs.
  static constexpr int kFirstPollMs = 10;
  static constexpr int kPollMs = 1000;
  static constexpr const char* kAccessFailure = "【日志】[XPC恢复数据] XPC访问失败";

  // The key of the reason told for a save that ended with `failure` ("RecoverWhy..."), in the same
  // words wherever a recovery ends: the recovery of the selected files and a preview's.
  static const char* FailureReasonKey(const std::optional<std::string>& failure);

  // A new client with its connection open.
  static std::shared_ptr<NSFileRecoveryManager> Create();
  ~NSFileRecoveryManager();
  NSFileRecoveryManager(const NSFileRecoveryManager&) = delete;
  NSFileRecoveryManager& operator=(const NSFileRecoveryManager&) = delete;

  void setHandler(EndHandler handler);
  void setHandlerProgress(ProgressHandler handler);

  // From any thread; one request at a time (a new one replaces the outstanding one).
  void SaveDeepFile(std::shared_ptr<const NSDeepScanFileModel> record, std::string savePath);
  void SaveDeleteFile(std::shared_ptr<const NSDeletedFileModel> record, NSDiskModelPtr diskInfo, int64_t scanMode,
                      std::string savePath);
  // One poll tick (main thread).
  void SaveTimerEvent();

 private:
  struct Request {
    std::shared_ptr<const NSDeepScanFileModel> deep;
    std::shared_ptr<const NSDeletedFileModel> deleted;
    NSDiskModelPtr disk;
    int64_t scanMode = 0;
    std::string savePath;
  };

  NSFileRecoveryManager() = default;
  void InitXPC();
  void Send(Request request);
  void OnInterrupted(uint64_t generation);
  void OnInvalidated(uint64_t generation);
  void OnSaveState(uint64_t requestId, uint64_t total, uint64_t done, std::optional<std::string> text, bool finished);
  // Forgets the request, disarms the poll, then calls the handler.
  void End(const std::optional<std::string>& text);
  void StartTimer();
  void StopTimer();

  // Held while a save or a poll is sent, so that a poll can never overtake the save it reports.
  std::mutex m_SendMutex;
  std::mutex m_Mutex;  // guards what follows; never held while calling out
  EndHandler m_Handler;
  ProgressHandler m_HandlerProgress;
  ScanServiceConnection m_Connection;
  uint64_t m_Generation = 0;
  bool m_ReopenPending = false;
  std::optional<Request> m_Request;
  uint64_t m_RequestId = 0;  // changes with every sending and every end
  bool m_PollArmed = false;
  bool m_PollOutstanding = false;  // a poll's callback is still held by the connection

  QTimer* m_SaveTimer = nullptr;  // main thread only
};
