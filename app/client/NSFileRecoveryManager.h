#pragma once
// Asks the scan service to write one found file to a path and follows the write to its end by
// polling the service's save state on a main-thread timer: quickly at first, then once a second.
// A tick sends no poll while the last one is unanswered: polls piling up on a slow service would
// fill its queue. A poll long unanswered makes the client ask whether the service lives
// (ServiceAnswerWatch.h): a live one is waited for; one that answers nothing within the answer
// limit is ended, and the save with it (kServiceSilent): a hung service would otherwise hold the
// save for ever, and write it when it runs again.

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "NSDiskModel.h"
#include "ScanServiceConnection.h"
#include "ServiceAnswerWatch.h"

#include <atomic>
#include <chrono>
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
  // The end of a save whose service did not answer within the limit, and was ended.
  static constexpr const char* kServiceSilent = "【日志】[XPC恢复数据] XPC无应答";
  // The end of a save whose service was to be ended (it answered nothing, or the save was stopped)
  // but could not be: it may still write the file.
  static constexpr const char* kServiceNotEnded = "【日志】[XPC恢复数据] XPC无法结束";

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
  // Ends the save in progress at once, with kRecoveryStopped, and the service process with it, so
  // that nothing of it is written from now on (what the service wrote has no name yet and goes);
  // with kServiceNotEnded when the service could not be ended. Nothing when no save is in
  // progress. From any thread.
  void StopSave();
  // Replaces kServiceAnswerLimit.
  void setServiceAnswerLimit(std::chrono::milliseconds limit);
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
  // Ends the save in progress with `text` after ending the service process (kServiceNotEnded
  // when it could not be); the next save connects anew.
  void GiveUp(const char* text);
  // Main thread: the service of connection `generation` answered whether it lives, or did not.
  void OnLivenessAnswer(uint64_t generation, bool lives);
  void OnSaveState(uint64_t requestId, uint64_t total, uint64_t done, std::optional<std::string> text, bool finished);
  // Forgets the request, disarms the poll, then calls the handler; with `onlyRequest`, only while
  // that request is the one outstanding.
  void End(const std::optional<std::string>& text, std::optional<uint64_t> onlyRequest = std::nullopt);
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
  bool m_GaveUp = false;  // the service was ended: the next save connects anew
  std::optional<Request> m_Request;
  uint64_t m_RequestId = 0;  // changes with every sending and every end
  bool m_PollArmed = false;
  bool m_PollOutstanding = false;                    // a poll's callback is still held by the connection
  std::chrono::steady_clock::time_point m_PollSent;  // of the outstanding poll
  std::atomic<int64_t> m_AnswerLimitMs{kServiceAnswerLimit.count()};
  ServiceAnswerWatch m_Watch;

  QTimer* m_SaveTimer = nullptr;  // main thread only
};
