#pragma once
// Asks the scan service to write found files to paths. A single save (SaveDeepFile,
// SaveDeleteFile) is followed to its end by polling the service's save state on a main-thread
// timer: quickly at first, then once a second. Saves with an end handler of their own
// (...WithEnd) may be several in flight; the service's answer to each tells its end, and the
// timer polls once a second only for the progress of the file being written and to tell a hung
// service. A tick sends no poll while the last one is unanswered: polls piling up on a slow
// service would fill its queue. A poll long unanswered makes the client ask whether the service
// lives (ServiceAnswerWatch.h): a live one is waited for; one that answers nothing within the
// answer limit is ended, and every save with it (kServiceSilent): a hung service would otherwise
// hold the saves for ever, and write them when it runs again.

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "NSDiskModel.h"
#include "RecoveryRunFolder.h"
#include "SaveFolderHold.h"
#include "ScanServiceConnection.h"
#include "ServiceAnswerWatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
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
  // The end of a save whose service ended while it was in flight and that was not saved after:
  // stopped, or its new service not reached (or, after a stop, not ended), before the save sent
  // again was written.
  static constexpr const char* kServiceEnded = "【日志】[XPC恢复数据] XPC中途结束";

  // The key of the reason told for a save that ended with `failure` ("RecoverWhy..."), in the same
  // words wherever a recovery ends: the recovery of the selected files and a preview's. A reason
  // may name the file or its folder ("%@": a name the target refused, a file not to be replaced).
  static const char* FailureReasonKey(const std::optional<std::string>& failure);

  // Whose rights the client's saves are written with, each save telling the service itself: the
  // user the run acts for (what the user chose), or the run's own (its own files, such as preview
  // copies in its cache).
  enum class Writer { forUser, own };

  // A new client with its connection open.
  static std::shared_ptr<NSFileRecoveryManager> Create(Writer writer = Writer::forUser);
  ~NSFileRecoveryManager();
  NSFileRecoveryManager(const NSFileRecoveryManager&) = delete;
  NSFileRecoveryManager& operator=(const NSFileRecoveryManager&) = delete;

  void setHandler(EndHandler handler);
  void setHandlerProgress(ProgressHandler handler);

  // From any thread; one request at a time (a new one replaces the outstanding one).
  void SaveDeepFile(std::shared_ptr<const NSDeepScanFileModel> record, std::string savePath);
  void SaveDeleteFile(std::shared_ptr<const NSDeletedFileModel> record, NSDiskModelPtr diskInfo, int64_t scanMode,
                      std::string savePath);
  // Saves in flight beside each other, in the order sent; `end` is called once (any thread). The
  // service writes each only into the folder `into` (taken here when not given, SaveFolderHold.h);
  // a save whose folder cannot be held ends at once with the reason, never sent without it. The
  // single saves above alike.
  void SaveDeepFileWithEnd(std::shared_ptr<const NSDeepScanFileModel> record, std::string savePath, EndHandler end,
                           std::optional<SaveFolderHold> into = std::nullopt);
  void SaveDeleteFileWithEnd(std::shared_ptr<const NSDeletedFileModel> record, NSDiskModelPtr diskInfo,
                             int64_t scanMode, std::string savePath, EndHandler end,
                             std::optional<SaveFolderHold> into = std::nullopt);
  // Asks the service to stop every save sent so far: each ends with kRecoveryStopped (or as it
  // ended before), the file being written removed; the service runs on. Saves waiting for a lost
  // connection to be reopened are not sent again: they end with kRecoveryStopped. A save whose
  // service ended while it was in flight ends with kServiceEnded instead, here and wherever a stop
  // or a connection lost for good ends it. From any thread.
  void RequestStop();
  // Ends every save in progress at once, with kRecoveryStopped, and the service process with it,
  // so that nothing of them is written from now on (what the service wrote has no name yet and
  // goes); with kServiceNotEnded when the service could not be ended. Nothing when no save is in
  // progress. From any thread.
  void StopSave();
  // For an end of the process that cannot wait for the saves (AbruptEndSteps.h): ends the service
  // process, so that nothing of them is written from now on, and removes their part files, each
  // within a bounded wait. Tells nobody; the saves are left as they are. From any thread.
  void EndSavesAtOnce();
  // A lost connection is being reopened: the saves not ended wait for it to be sent again.
  bool Reopening() const;
  // The folder the saves of a run go below, held since the run began: their part files are
  // removed through it. Without one, through each file's folder opened then. Any thread.
  void setRunFolder(std::shared_ptr<const RecoveryRunFolder> folder);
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
    timespec sent = {};                    // when it was first sent: a file named before is not its save
    std::optional<SaveFolderHold> folder;  // the folder it goes into, taken when first sent
  };

  // A save with its own end handler, sent and not yet ended.
  struct Flight {
    Request request;
    EndHandler end;
    bool stopped = false;       // a stop was asked for since it was sent: it is not sent again
    bool serviceEnded = false;  // its service ended while it was in flight
  };
  // The text a flight ends with: a flight its service took down with it that a stop, or a
  // connection lost for good, ends unsaved was kept from being saved by that end.
  static std::optional<std::string> FlightEndText(const Flight& flight, std::optional<std::string> text);

  explicit NSFileRecoveryManager(std::optional<foundation::FileUser> owner) : m_Owner(std::move(owner)) {}
  // The file of the save lies whole under its name, made by the save (LostSave.h).
  bool SavedWhole(const Request& request) const;
  void InitXPC();
  // Notes the time and the folder of a save's first sending; a save sent again keeps them. The
  // failure text when the folder cannot be held: the save is then not sent.
  static std::optional<std::string> NoteFirstSending(Request& request);
  void Send(Request request);
  void SendFlight(uint64_t id, Request request, EndHandler end);
  // Sends the save of `request` on `service`, with its owner; `reply` empty for a single save.
  void SendSave(const ScanServiceConnection& service, const Request& request, SovrenSaveStateReply reply) const;
  // Removes the part files of saves at these paths that a lost or ended service left, with the
  // owner's rights, through the run's folder when there is one.
  void RemovePartsOf(const std::vector<std::string>& savePaths) const;
  void OnFlightEnd(uint64_t id, std::optional<std::string> text);
  // Ends every flight with `text` (nothing when `text` is empty: none are ended).
  void EndFlights(const std::optional<std::string>& text);
  // A single save or a flight is under way (m_Mutex held).
  bool Busy() const { return m_Request.has_value() || !m_Flights.empty(); }
  // Arms the poll when nothing armed it (m_Mutex held); true when the timer is to start.
  bool Arm();
  // Under the send lock: connects anew after a give-up, notes the save (`note`, m_Mutex held;
  // false: nothing to send) and hands out the connection to send it on, the poll armed.
  enum class Route { send, later, fail, none };
  Route RouteSave(const std::function<bool()>& note, ScanServiceConnection& service);
  void OnInterrupted(uint64_t generation);
  void OnInvalidated(uint64_t generation);
  // Ends the save in progress with `text` after ending the service process (kServiceNotEnded
  // when it could not be); the next save connects anew.
  void GiveUp(const char* text);
  // Main thread: the service of connection `generation` answered whether it lives, or did not.
  void OnLivenessAnswer(uint64_t generation, bool lives);
  void OnSaveState(uint64_t requestId, uint64_t total, uint64_t done, std::optional<std::string> text, bool finished);
  // Forgets the request, disarms the poll, then calls the handler, only while request `requestId`
  // (its m_RequestId) is the one outstanding: a save ends once, whichever of its ends comes first
  // (its answer, a poll finding no connection, the loss of the service, a stop).
  void End(const std::optional<std::string>& text, uint64_t requestId);
  void StartTimer();
  void StopTimer();

  // Whose rights every save is written with (none: the service's own); fixed at creation.
  const std::optional<foundation::FileUser> m_Owner;
  // Held while a save or a poll is sent, so that a poll can never overtake the save it reports.
  std::mutex m_SendMutex;
  mutable std::mutex m_Mutex;  // guards what follows; never held while calling out
  EndHandler m_Handler;
  ProgressHandler m_HandlerProgress;
  ScanServiceConnection m_Connection;
  std::shared_ptr<const RecoveryRunFolder> m_RunFolder;
  uint64_t m_Generation = 0;
  bool m_ReopenPending = false;
  bool m_GaveUp = false;  // the service was ended: the next save connects anew
  std::optional<Request> m_Request;
  uint64_t m_RequestId = 0;                  // changes with every sending and every end
  std::optional<uint64_t> m_StoppedRequest;  // the m_RequestId a stop was asked for
  std::map<uint64_t, Flight> m_Flights;      // by number, in the order sent
  uint64_t m_LastFlight = 0;
  bool m_PollArmed = false;
  bool m_PollOutstanding = false;                    // a poll's callback is still held by the connection
  std::chrono::steady_clock::time_point m_PollSent;  // of the outstanding poll
  std::atomic<int64_t> m_AnswerLimitMs{kServiceAnswerLimit.count()};
  ServiceAnswerWatch m_Watch;

  QTimer* m_SaveTimer = nullptr;  // main thread only
};
