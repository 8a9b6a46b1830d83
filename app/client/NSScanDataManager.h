#pragma once
// Drives one scan in the scan service: starts it, polls progress, records and state on a main-
// thread timer, takes the records in (filter, found-file record, full list and trees) on an intake
// thread of its own, forwards stop and pause, resumes an interrupted deep scan and reports
// completion.

#include "NSResultTrees.h"
#include "NSScanSettings.h"
#include "ScanServiceConnection.h"
#include "ServiceAnswerWatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QTimer;
class XPCSerialQueue;

// The application's scan mode.
enum EScanMode : int64_t { EScanModeDeleted = 0, EScanModeDeep = 1, EScanModeFormatted = 2 };

// Read window and scan step of a deep scan for a device block size.
struct NSDeepScanBlockSizes {
  int64_t ReadBlockSize = 0;  // the largest multiple of the block size not above 8 MiB
  int64_t ScanBlockSize = 0;  // the block size
};

class NSScanDataManager : public std::enable_shared_from_this<NSScanDataManager> {
 public:
  using ProgressHandler = std::function<void(int64_t done, int64_t total, float percent, float maximum)>;
  using FileInfoHandler = std::function<void(const NSFileDataPtr& file)>;
  using RefreshHandler = std::function<void()>;
  using CompleteHandler = std::function<void(const std::optional<std::string>& errorText)>;

  static constexpr int64_t kDeepReadWindow = 8 * 1024 * 1024;
  // Consecutive resumptions of a deep scan that bring no reply before the scan is given up.
  static constexpr int kMaxSilentResumptions = 5;
  // The completion text of a scan whose service was lost or never started: a key of the
  // interface texts, which the page shows translated.
  static constexpr const char* kScanServiceLost = "ScanServiceLost";

  static std::shared_ptr<NSScanDataManager> Create(
      std::shared_ptr<const NSScanSettings> settings = NSScanSettings::Default());
  ~NSScanDataManager();
  NSScanDataManager(const NSScanDataManager&) = delete;
  NSScanDataManager& operator=(const NSScanDataManager&) = delete;

  static NSDeepScanBlockSizes DeepScanBlockSizes(int64_t deviceBlockSize);

  // Handlers: progress, file information and refresh run on the intake thread, in the order of the
  // replies they come from; completion runs there too or on the main thread.
  void setHandlerScanProgress(ProgressHandler handler);
  void setHandlerScanFileInfo(FileInfoHandler handler);
  void setHandlerScanRefresh(RefreshHandler handler);
  void setHandlerScanComplete(CompleteHandler handler);
  // Replaces kServiceAnswerLimit for the scans started after it.
  void setServiceAnswerLimit(std::chrono::milliseconds limit);

  // Starts, on the main thread.
  void DeleteScanFile(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                      const std::string& volumeType, std::vector<std::string> scanFileType);
  void FormattedScanDisk(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                         const std::string& volumeType, std::vector<std::string> scanFileType);
  // Read window and step come from the device block size (DeepScanBlockSizes).
  void DeepScan(const std::string& bsdName, const std::string& rootDir, int64_t deviceBlockSize,
                std::vector<std::string> scanFileType, int64_t startPoint, int64_t endPoint);
  // Continues a saved deep scan with its saved sizes, taking over the saved list and roots.
  void InputScanFile(const std::string& bsdName, const std::string& rootDir, int64_t readBlockSize,
                     int64_t scanBlockSize, std::vector<std::string> scanFileType, int64_t scanPoint,
                     int64_t startPoint, int64_t endPoint, NSFileList allFileList, NSResultTrees::TypeRoots typeList,
                     NSResultTrees::PathRoots pathList, NSResultTrees::TimeRoots timeList);

  void setIsStop(bool stop);
  void setIsPause(bool pause);
  void ClearData();
  void ResumeScan();
  void ScanningCommunicationTimerEvent();

  // Intake of one record (intake thread).
  void ScanDeleteFileData(std::shared_ptr<const NSDeletedFileModel> record);
  void ScanDeepFileData(std::shared_ptr<const NSDeepScanFileModel> record);
  void AddTypeList(const NSFileDataPtr& file);
  void AddTimeList(const NSFileDataPtr& file);
  void AddPathList(const NSFileDataPtr& file);

  // Type-group tables.
  std::vector<std::string> GetDepthScanFileType(const std::vector<std::string>& groups) const;
  static std::optional<std::vector<std::string>> GetScanFileSuffix(const std::vector<std::string>& groups);
  static std::vector<std::string> GetScanFileSuffixFilter(const std::vector<std::string>& groups);

  // Readable from any thread.
  int64_t StartPoint() const;
  int64_t EndPoint() const;
  int64_t OffsetPoint() const { return m_OffsetPoint.load(); }
  int64_t ReadBlockSize() const;
  int64_t ScanBlockSize() const;
  int64_t ScanMode() const { return m_EScanMode.load(); }
  std::vector<std::string> ScanFileType() const;
  std::optional<std::string> ScanErrInfo() const;
  NSFileList AllScanFileList() const;
  int64_t AllFileNum() const;
  NSResultTrees::PathRoots PathList() const;
  NSResultTrees::TimeRoots TimeList() const;
  NSResultTrees::TypeRoots TypeList() const;
  bool isPause() const { return m_isPause.load(); }
  bool isStop() const { return m_isStop.load(); }
  bool isComplete() const { return m_isComplete.load(); }
  // At the last poll a read of the scanned disk had waited the answer limit with nothing back
  // from the disk: the disk is not answering (a slow one answers, however slowly).
  bool isDiskSilent() const;
  double fTime() const { return m_fTime; }

 private:
  struct GroupFilter;
  struct FilingSlice;
  struct RecordSlice;
  enum class BatchKind { deep, deleted };

  explicit NSScanDataManager(std::shared_ptr<const NSScanSettings> settings);
  void StartVolumeScan(int64_t mode, const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                       const std::string& volumeType, std::vector<std::string> scanFileType);
  // A new run's state flags: not stopped, paused, complete or ended; at the given offset.
  void BeginRun(int64_t mode, int64_t offsetPoint);
  void ResumeNow();
  // The current connection and its generation; empty when there is none.
  std::pair<ScanServiceConnection, uint64_t> Current() const;
  ScanServiceConnection OpenConnection(uint64_t& generation, bool resumeOnLoss);
  void OnLost(uint64_t generation, bool interruption, bool resumeOnLoss);
  // The service owed an answer and answered nothing at all, not even whether it lives, within the
  // limit (main thread): it is ended and lost, and not asked again.
  void OnSilent(uint64_t generation);
  // Lets go of the connection of `generation`; false when it is an older one, or gone already.
  bool ForgetConnection(uint64_t generation);
  // Ends the scan for a lost service with what was taken in.
  void EndForLoss();
  void OnProgress(uint64_t generation, int64_t done, int64_t total);
  void OnState(uint64_t generation, bool complete, std::optional<std::string> errorText);
  // Queues a batch for the intake thread; the reply thread goes on at once.
  void TakeInBatch(std::string batch, BatchKind kind);
  // Reads the batch one record at a time and hands them on to filing a slice at a time (intake
  // thread).
  void FileBatch(std::string_view batch, BatchKind kind);
  // Hands a slice of a batch's records to the filing thread (intake thread); the batch's last
  // slice ends its wait and refreshes.
  void HandToFiling(std::shared_ptr<RecordSlice> records, bool lastOfBatch);
  // What filing reads of the driver, taken once for a slice.
  FilingSlice BeginFiling(bool deep);
  // Makes the record's file and files the slice once it is full.
  void AddToSlice(FilingSlice& slice, std::shared_ptr<const NSDeletedFileModel> record);
  void AddToSlice(FilingSlice& slice, std::shared_ptr<const NSDeepScanFileModel> record);
  // Files the slice's files under one hold of the result lock, then tells the file handler.
  void FileSliceNow(FilingSlice& slice);
  // Runs `work` on the filing thread after every batch queued before it is filed.
  void AfterIntake(std::function<void()> work);
  // False for a carved file whose device position was reported before in this scan.
  bool FirstReportOf(const NSDeepScanFileModel& record);
  void FinishDrain();
  void CompletionCheck();
  void StartTimer();
  void StopTimer();
  void StopTimerOnMainQueue();
  void CallComplete(const std::optional<std::string>& text);
  std::shared_ptr<NSResultTrees> Results() const;

  const std::shared_ptr<const NSScanSettings> m_Settings;

  std::atomic<bool> m_isStop{false};
  std::atomic<bool> m_isPause{false};
  std::atomic<bool> m_isComplete{false};
  std::atomic<int64_t> m_OffsetPoint{0};
  std::atomic<int64_t> m_EScanMode{EScanModeDeleted};
  // The scan has ended for good: late losses and replies change nothing.
  std::atomic<bool> m_Ended{false};
  // A completion reply has been seen; its final record poll is under way or done.
  std::atomic<bool> m_Draining{false};
  std::atomic<int> m_SilentResumptions{0};
  // Since when (steady clock, in nanoseconds) the service owes the current connection an answer:
  // set at the start and by a poll when nothing is owed, moved on when the service answers the
  // question whether it lives, cleared by a progress answer; 0 when nothing is owed.
  std::atomic<int64_t> m_UnansweredSince{0};
  std::atomic<int64_t> m_AnswerLimitMs{::kServiceAnswerLimit.count()};
  ServiceAnswerWatch m_Watch;
  // How long a read of the scanned disk had waited at the last poll with nothing back.
  std::atomic<int64_t> m_DiskSilenceMs{0};

  mutable std::mutex m_Mutex;  // guards what follows; never held while calling out
  ProgressHandler m_HandlerScanProgress;
  FileInfoHandler m_HandlerScanFileInfo;
  RefreshHandler m_HandlerScanRefresh;
  CompleteHandler m_HandlerScanComplete;
  std::optional<std::string> m_ScanErrInfo;
  int64_t m_StartPoint = 0;
  int64_t m_EndPoint = 0;
  int64_t m_ReadBlockSize = 0;
  int64_t m_ScanBlockSize = 0;
  std::string m_ScanFilePath;
  std::string m_RootDir;
  std::vector<std::string> m_ScanFileType;
  std::shared_ptr<const GroupFilter> m_Filter;
  std::shared_ptr<NSResultTrees> m_Results;
  // Device positions of the carved files taken in: a resumed deep scan reports again what it
  // found between its resume point and the loss, and those are not taken in twice.
  std::unordered_set<uint64_t> m_DeepPositions;
  ScanServiceConnection m_Connection;
  uint64_t m_Generation = 0;

  // Batches queued for the intake and not yet filed. While a few wait, the poll asks for no more:
  // the service holds the records meanwhile, and at most those few batch texts wait here.
  static constexpr int kMaxBatchesWaiting = 2;
  std::atomic<int> m_BatchesWaiting{0};
  // The intake thread reads the records of a batch and hands them on a slice at a time to the
  // filing thread, which makes their found files and files them; each task of either holds the
  // driver. Slices handed on and not yet filed are few: the reader waits for the filing.
  std::unique_ptr<XPCSerialQueue> m_Intake;
  std::unique_ptr<XPCSerialQueue> m_Filing;
  static constexpr int kMaxSlicesWaiting = 4;
  std::mutex m_SlicesMutex;
  std::condition_variable m_SliceFiled;
  int m_SlicesWaiting = 0;

  // Main thread only.
  QTimer* m_Timer = nullptr;
  double m_fTime = 0.5;
};
